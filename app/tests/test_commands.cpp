// The other subcommands: what a person types to see and manage services,
// pasteboards and settings.

#include "FerruleFixture.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(FerruleTest, ListShowsGroupLabelLanguageAndTimeLimit)
{
    // The two services split the defaults between them: Upper.rb takes its label from the file
    // name and its limit from the header, count.py takes its label from the header and the default
    // limit of 30 seconds.
    writeService("Text", "Upper.rb", "# @ferrule.timeout 5\n");
    writeService("Text", "count.py", "# @ferrule.label Word Count\n");
    writeService("Text", "notes.txt", "not a service");
    auto r = ferrule({ "--services", m_services, "list" });
    ASSERT_EQ(r.status, 0) << r.err;
    // The comparison is exact, so it also covers the layout: "Word Count" has ten characters and
    // two spaces follow it, which puts seven after "Upper". It shows as well that notes.txt is
    // left out.
    EXPECT_EQ(r.out, "GROUP  LABEL       LANGUAGE  TIME LIMIT\n"
                     "Text   Upper       Ruby      5s\n"
                     "Text   Word Count  Python    30s\n");
}

TEST_F(FerruleTest, BadMetadataNamesTheFileAndLine)
{
    // The cases take different ways out of the parser: "soon" is no number, -1 is read as a number
    // and then found below 0, "colour" is no known key, and a label may not hold the "/" that
    // parts group from label. The first case begins with a bare "#" line, so that the number
    // reported is 2.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        { "#\n# @ferrule.timeout soon\n", "Bad.rb:2: @ferrule.timeout needs a whole number of seconds" },
        { "# @ferrule.timeout -1\n", "Bad.rb:1: @ferrule.timeout needs a whole number" },
        { "# @ferrule.colour red\n", "Bad.rb:1: unknown setting @ferrule.colour" },
        { "# @ferrule.label a/b\n", "Bad.rb:1: @ferrule.label needs a text without '/'" },
    };
    for (auto& c : cases) {
        // Each round writes over the same file and runs it by its path. The message begins with
        // the whole path, so the search below starts at the file name.
        std::string path = writeService("Demo", "Bad.rb", c.text);
        auto r = run({ path });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // Past the first 20 lines a marker is plain text.
    std::string late(20, '\n');
    std::string path = writeService("Demo", "Late.rb", late + "# @ferrule.timeout soon\ndef runService(pb)\nend\n");
    EXPECT_EQ(run({ path }).status, 0);
}

TEST_F(FerruleTest, NewMakesAServiceFromTheLanguageTemplate)
{
    auto r = ferrule({ "--services", m_services, "new", "Tools/Tidy", "--language", "py" });
    ASSERT_EQ(r.status, 0) << r.err;
    // The command prints the path of the file it made and nothing else.
    EXPECT_EQ(r.out, m_services + "/Tools/Tidy.py\n");
    EXPECT_NE(readFile(m_services + "/Tools/Tidy.py").find("def runService(pbname):"), std::string::npos);
    // The template passes its input through.
    auto run = FerruleTest::run({ "Tools/Tidy", "--input", "same" });
    EXPECT_EQ(run.out, "same\n") << run.err;

    EXPECT_EQ(ferrule({ "--services", m_services, "new", "Tools/Tidy", "--language", "py" }).status, 1); // never overwrites
    // A language without a plug-in is a request that cannot be met, status 1. The name without "/"
    // below is a malformed command line, status 2.
    auto unknown = ferrule({ "--services", m_services, "new", "Tools/X", "--language", "cobol" });
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no context plug-in runs .cobol scripts"), std::string::npos);
    EXPECT_EQ(ferrule({ "--services", m_services, "new", "NoGroup", "--language", "rb" }).status, 2);
}

TEST_F(FerruleTest, CheckShowsThatSyntaxCheckingIsNotAvailable)
{
    writeService("Text", "Upper.rb", "def runService(pb)\nend\n");
    // The exit status is 0 although nothing was checked: the notice goes to a panel, which the
    // scripted panels write to the record that panelsShown() reads.
    auto r = ferrule({ "--services", m_services, "check", "Text/Upper" });
    EXPECT_EQ(r.status, 0) << r.err;
    auto shown = panelsShown();
    // Has to be an ASSERT, since shown[0] is read next and would be out of range in an empty list.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(R"("title":"Alert","message":"Ruby syntax checking is not yet available.")"), std::string::npos) << shown[0];
}

TEST_F(FerruleTest, FindingServicesExplainsWhatWentWrong)
{
    // Empty files are enough here, as the label comes from the file name and the lookup ends
    // before a script is started.
    writeService("A", "Same.rb", "");
    writeService("B", "Same.rb", "");
    auto ambiguous = run({ "Same" });
    EXPECT_EQ(ambiguous.status, 1);
    EXPECT_NE(ambiguous.err.find("\"Same\" names 2 services"), std::string::npos) << ambiguous.err;
    auto missing = run({ "Nope/Nothing" });
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no service \"Nope/Nothing\""), std::string::npos) << missing.err;

    // Group/Label reads that group's folder alone; a bare label reads them all.
    writeService("C", "Broken.rb", "\xff\xfe\n");
    // Broken.rb lies in group C. A message that named it would show that the search for A/Nothing
    // had read more than group A.
    auto inGroup = run({ "A/Nothing" });
    EXPECT_EQ(inGroup.status, 1);
    EXPECT_EQ(inGroup.err.find("Broken.rb"), std::string::npos) << inGroup.err;
    auto one = run({ "A/Same" }); // found (an empty script then fails in Ruby)
    // The exit status is left unchecked, because the script fails later. The two searches rule out
    // the lookup errors alone: "names" is from the ambiguous message, "no service" from the
    // missing one.
    EXPECT_EQ(one.err.find("names"), std::string::npos) << one.err;
    EXPECT_EQ(one.err.find("no service"), std::string::npos) << one.err;
    auto anywhere = run({ "Nothing" });
    EXPECT_EQ(anywhere.status, 1);
    // The bare label has to look through all groups, so this time the file that was left out is
    // named, as it might have been the service asked for.
    EXPECT_NE(anywhere.err.find("(skipped " + m_services + "/C/Broken.rb: the script is not UTF-8 text)"), std::string::npos) << anywhere.err;
}

// A folder that cannot be read is never taken for one without services.
TEST_F(FerruleTest, AServicesFolderThatCannotBeReadIsAnError)
{
    // The default folder is made by the first `ferrule new`: until then there
    // are simply no services.
    auto fresh = ferrule({ "list" });
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    // rfind with position 0 can match only at the start, so this tests how the output begins. The
    // folder comes from XDG_DATA_HOME, as no --services is given.
    EXPECT_EQ(fresh.out.rfind("No services in " + m_root + "/data/ferrule/services.", 0), 0u) << fresh.out;

    // A plain file in place of the folder gives a different system error from a path that does not
    // exist; both have to reach the user.
    writeFile(m_root + "/afile", "");
    struct Case {
        std::string folder;
        std::string reason;
    } cases[] = { { m_root + "/nowhere", "No such file or directory" }, { m_root + "/afile", "Not a directory" } };
    for (auto& c : cases) {
        std::string expected = "ferrule: cannot read the services folder " + c.folder + ": " + c.reason + "\n";
        // The list, a search in one group, a search by bare label and another command that looks
        // up a service must all give the same message.
        for (std::vector<std::string> args : std::vector<std::vector<std::string>> { { "list" }, { "run", "Text/Upper" }, { "run", "Upper" }, { "check", "Upper" } }) {
            // Two arguments go in front, so args[2] is the command itself, which the failure
            // messages print.
            args.insert(args.begin(), { "--services", c.folder });
            auto r = ferrule(args);
            EXPECT_EQ(r.status, 1) << args[2];
            // Compared whole, so that no second message, such as "no service", may follow the real
            // reason.
            EXPECT_EQ(r.err, expected) << args[2];
            EXPECT_EQ(r.out, "") << args[2];
        }
    }

    // A group that cannot be reached, for root too: a link that loops.
    writeService("Text", "Upper.rb", "");
    // The link points at its own name. Following it fails with ELOOP whatever the user's rights
    // are, which a folder with its mode taken away would not do for root.
    ASSERT_EQ(symlink("Loop", (m_services + "/Loop").c_str()), 0);
    std::string why = m_services + "/Loop: cannot read the folder: Too many levels of symbolic links";
    auto list = ferrule({ "--services", m_services, "list" });
    // One bad group does not fail the list: the other services go to stdout and the skipped folder
    // is reported on stderr.
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("Text   Upper"), std::string::npos) << list.out;
    EXPECT_EQ(list.err, "ferrule: skipped " + why + "\n");
    auto inGroup = run({ "Loop/Upper" });
    EXPECT_EQ(inGroup.status, 1);
    // When the group asked for cannot be read, ferrule cannot know whether it holds Upper, so the
    // message says it could not look and not that there is no such service.
    EXPECT_EQ(inGroup.err, "ferrule: cannot look for \"Loop/Upper\": " + why + "\n");
    auto anywhere = run({ "Lower" });
    // A bare label can still be searched for in the readable groups. The answer is "no service",
    // with the skipped folder added as a possible cause.
    EXPECT_NE(anywhere.err.find("no service \"Lower\" in " + m_services + "\n  (skipped " + why + ")"), std::string::npos) << anywhere.err;
}

TEST_F(FerruleTest, FoldersTheUserMayNotReadAreReported)
{
    // Root passes the permission checks, so the modes set below would have no effect.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    writeService("Text", "Upper.rb", "");
    writeService("Locked", "A.rb", "");
    std::string locked = m_services + "/Locked";
    chmod(locked.c_str(), 0);
    // The commands run first and the results are compared only after the modes are back, so that
    // TearDown can remove the folders.
    auto r = run({ "Locked/A" });
    auto list = ferrule({ "--services", m_services, "list" });
    // Now the services folder itself is closed. The failure moves from one skipped group, with
    // status 0, to an error for the whole command.
    chmod(m_services.c_str(), 0);
    auto all = ferrule({ "--services", m_services, "list" });
    // The outer folder is opened first, since chmod on Locked has to pass through it.
    chmod(m_services.c_str(), 0700);
    chmod(locked.c_str(), 0700);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ferrule: cannot look for \"Locked/A\": " + locked + ": cannot read the folder: Permission denied\n");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "ferrule: skipped " + locked + ": cannot read the folder: Permission denied\n");
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.err, "ferrule: cannot read the services folder " + m_services + ": Permission denied\n");
}

// The advice for an ambiguous name is one that tells the services apart.
TEST_F(FerruleTest, AmbiguousNamesAreToldApartByWhatWouldWork)
{
    writeService("A", "Same.rb", "");
    writeService("B", "Same.rb", "");
    // The two services differ in their group, so Group/Label is advice that works, as the check of
    // A/Same below confirms.
    auto byLabel = ferrule({ "--services", m_services, "check", "Same" });
    EXPECT_EQ(byLabel.status, 1);
    EXPECT_NE(byLabel.err.find("\nName one as Group/Label.\n"), std::string::npos) << byLabel.err;
    EXPECT_EQ(ferrule({ "--services", m_services, "check", "A/Same" }).status, 0);

    // Two files of one group with one label: Group/Label names both.
    std::string rb = writeService("Dup", "A.rb", "# @ferrule.label Same\n");
    std::string py = writeService("Dup", "B.py", "# @ferrule.label Same\n");
    // And a label that is another file's name: Dup/B names both as well.
    std::string other = writeService("Two", "A.rb", "# @ferrule.label B\n");
    // B.py has the label C but is still found by its file name. Two/B therefore matches A.rb by
    // label and B.py by name.
    writeService("Two", "B.py", "# @ferrule.label C\n");
    for (const char* query : { "Dup/Same", "Two/B" }) {
        auto r = ferrule({ "--services", m_services, "check", query });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("names 2 services:"), std::string::npos) << r.err;
        // The first letter of the query tells the two cases apart and picks a path that must be
        // listed: A.rb of Dup for Dup/Same, A.rb of Two for Two/B.
        EXPECT_NE(r.err.find("(" + (query[0] == 'D' ? rb : other) + ")"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nGroup/Label does not tell them apart: give the path of the script instead.\n"), std::string::npos) << r.err;
        // The advice that would lead back to the same error must not appear beside the one that
        // works.
        EXPECT_EQ(r.err.find("Name one as Group/Label"), std::string::npos) << r.err;
    }
    // The paths given do find them.
    for (const auto& path : { rb, py, other }) {
        auto r = ferrule({ "--services", m_services, "check", path });
        EXPECT_EQ(r.status, 0) << path << ": " << r.err;
    }
}

TEST_F(FerruleTest, PasteboardCommands)
{
    // Each call is a process of its own, so what one command declares or writes has to outlive it
    // for the next to find.
    EXPECT_EQ(ferrule({ "pb", "declare", "notes", "text/plain", "text/html" }).status, 0);
    EXPECT_EQ(ferrule({ "pb", "types", "notes" }).out, "text/plain\ntext/html\n");
    EXPECT_EQ(ferrule({ "pb", "write", "notes", "text/plain", "hello" }).status, 0);
    // With no text argument the data comes from stdin, which the second argument of ferrule()
    // fills.
    EXPECT_EQ(ferrule({ "pb", "write", "notes", "text/html" }, "<b>from stdin</b>").status, 0);
    // The data is printed as it was written, without a line end added; the lists of types and
    // names end each entry with one.
    EXPECT_EQ(ferrule({ "pb", "read", "notes", "text/html" }).out, "<b>from stdin</b>");
    EXPECT_EQ(ferrule({ "pb", "list" }).out, "notes\n");

    // Reading and writing a type that was not declared are both refused, with status 1. The
    // unknown subcommand at the end is wrong usage, status 2.
    auto unlisted = ferrule({ "pb", "read", "notes", "image/png" });
    EXPECT_EQ(unlisted.status, 1);
    EXPECT_NE(unlisted.err.find("does not list the type \"image/png\""), std::string::npos);
    EXPECT_EQ(ferrule({ "pb", "write", "notes", "image/png", "x" }).status, 1);

    EXPECT_EQ(ferrule({ "pb", "remove", "notes" }).status, 0);
    EXPECT_EQ(ferrule({ "pb", "types", "notes" }).out, "");
    EXPECT_EQ(ferrule({ "pb", "frobnicate" }).status, 2);
}

// Only declare and write make a pasteboard; no command takes an empty name.
TEST_F(FerruleTest, PasteboardCommandsThatReadMakeNoPasteboard)
{
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> { { "types", "nothere" }, { "read", "nothere", "text/plain" } }) {
        // With "pb" in front, args[1] is the subcommand that the failure messages print.
        args.insert(args.begin(), "pb");
        auto r = ferrule(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.err, "ferrule: there is no pasteboard \"nothere\" (`ferrule pb list` shows them)\n") << args[1];
    }
    // A write to a missing pasteboard fails (nothing lists its type) and a
    // removal has nothing to do: neither leaves one behind.
    auto write = ferrule({ "pb", "write", "nothere", "text/plain", "x" });
    EXPECT_EQ(write.status, 1);
    EXPECT_NE(write.err.find("declare it first"), std::string::npos) << write.err;
    EXPECT_EQ(ferrule({ "pb", "remove", "nothere" }).status, 0);
    // The empty list covers the four commands above together: had one of them made the pasteboard,
    // its name would be here.
    EXPECT_EQ(ferrule({ "pb", "list" }).out, "");

    // The five subcommands that take a name are tried with an empty one. The argument is present,
    // so the answer is status 1 and not the 2 of a missing argument.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> {
             { "types", "" }, { "declare", "", "text/plain" }, { "write", "", "text/plain", "x" }, { "read", "", "text/plain" }, { "remove", "" } }) {
        args.insert(args.begin(), "pb");
        auto r = ferrule(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.err, "ferrule: a pasteboard name may not be empty\n") << args[1];
    }
    // Asked again because declare was among the refused calls and could have left an entry with an
    // empty name.
    auto list = ferrule({ "pb", "list" });
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "");
}

// "<name>.trashinfo" must fit in a file name: a long name is cut for the
// trash's entry, which stays unique, and the info file keeps the whole path.
TEST_F(FerruleTest, FilesWithLongNamesGoToTheTrash)
{
    std::string dir = m_root + "/long";
    mkdir(dir.c_str(), 0700);
    std::string e_acute = "\xc3\xa9";
    // Each name has 250 bytes, and ".trashinfo" would make it 260, over the usual limit of 255.
    // That leaves 245 for the entry. Both x names are cut to 241 x's and ".txt", so they clash;
    // the one that comes second becomes 239 x's and ".2.txt", again 245 bytes.
    std::vector<std::string> names { std::string(245, 'x') + "a.txt", std::string(245, 'x') + "b.txt", "" };
    for (int i = 0; i < 125; ++i)
        names[2] += e_acute; // 250 bytes that a cut must not split
    std::string list, encoded3;
    for (size_t i = 0; i < names.size(); ++i) {
        // Guards the arithmetic the test rests on: shorter names might fit without a cut and prove
        // nothing.
        ASSERT_EQ(names[i].size(), 250u);
        // The contents differ, so the files can be told apart in the trash once their names are
        // cut.
        writeFile(dir + "/" + names[i], "file " + std::to_string(i));
        list += (i ? ", " : "") + std::string("'") + names[i] + "'";
    }
    // Path= is percent-encoded byte by byte, so each two-byte character becomes two groups of
    // three.
    for (int i = 0; i < 125; ++i)
        encoded3 += "%C3%A9";
    // The service answers through its pasteboard: it writes what recycleFiles returned as text,
    // and the run prints it.
    writeService("Files", "Bin.rb",
        "def runService(pb)\n"
        "  ok = Finder.recycleFiles([" + list + "], '" + dir + "')\n"
        "  Pasteboard.declareTypes(pb, [NSStringPboardType])\n"
        "  Pasteboard.writeString(pb, NSStringPboardType, ok.to_s)\n"
        "end\n");
    auto r = run({ "Files/Bin" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n") << r.err;

    // Each entry of files/ has its info file; together they are the three files.
    std::string trash = m_root + "/data/Trash";
    // The listing goes through a file because std::system gives back only a status. The file lies
    // outside the trash and so is not listed itself.
    std::string cmd = "ls " + shellQuote(trash + "/files") + " > " + shellQuote(m_root + "/entries");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream entries(readFile(m_root + "/entries"));
    // Sets, because which of the two x names gets the number does not matter. A file overwritten
    // by another would leave a set one short.
    std::set<std::string> contents, paths;
    std::string entry;
    while (std::getline(entries, entry)) {
        // 10 is the length of ".trashinfo".
        EXPECT_LE(entry.size() + 10, 255u) << entry;
        if (entry[0] != 'x') {
            // The name of two-byte characters has no extension and clashes with nothing, so its
            // entry is a plain prefix. Byte 245 lies inside a character, so the cut moves back to
            // 244, which is 122 whole characters. An odd length would mean a split one.
            EXPECT_EQ(entry, names[2].substr(0, entry.size()));
            EXPECT_EQ(entry.size() % 2, 0u) << "a character was cut";
        }
        contents.insert(readFile(trash + "/files/" + entry));
        std::string info = readFile(trash + "/info/" + entry + ".trashinfo");
        // The value runs from behind "Path=", five characters, to the end of that line.
        size_t at = info.find("Path="), end = info.find('\n', at);
        ASSERT_NE(at, std::string::npos) << entry;
        paths.insert(info.substr(at + 5, end - at - 5));
    }
    EXPECT_EQ(contents, (std::set<std::string> { "file 0", "file 1", "file 2" }));
    // The folder and the x names hold only characters that are not encoded, so they appear
    // unchanged, and uncut.
    EXPECT_EQ(paths, (std::set<std::string> { dir + "/" + names[0], dir + "/" + names[1], dir + "/" + encoded3 }));
    // The originals must be gone, or the files were copied and not moved.
    for (auto& n : names)
        EXPECT_NE(access((dir + "/" + n).c_str(), F_OK), 0) << n;
}

TEST_F(FerruleTest, DefaultsCommands)
{
    EXPECT_EQ(ferrule({ "defaults", "write", "QOLog:Threshold", "debug" }).status, 0);
    EXPECT_EQ(ferrule({ "defaults", "read", "QOLog:Threshold" }).out, "debug\n");
    // Without a key the settings are printed together, each as "key = value;", where a read of one
    // key prints the bare value.
    EXPECT_NE(ferrule({ "defaults", "read" }).out.find("QOLog:Threshold = debug;"), std::string::npos);
    EXPECT_EQ(ferrule({ "defaults", "delete", "QOLog:Threshold" }).status, 0);
    // A key that is not set is told from an empty value by status 1. The write without a value
    // below is wrong usage, status 2.
    EXPECT_EQ(ferrule({ "defaults", "read", "QOLog:Threshold" }).status, 1);
    EXPECT_EQ(ferrule({ "defaults", "write", "OnlyKey" }).status, 2);
}

TEST_F(FerruleTest, WrongArgumentsPrintUsageAndExit2)
{
    // No command, an unknown command and an unknown option are turned down in main. The others
    // reach their command, which finds a service missing, one too many, two sources of input, or
    // an argument that list does not take.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> { {}, { "fly" }, { "run" }, { "run", "a", "b" },
             { "run", "x", "--input", "a", "--stdin" }, { "list", "extra" }, { "--bogus" } }) {
        auto r = ferrule(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: ferrule"), std::string::npos) << r.err;
    }
}

TEST_F(FerruleTest, TheHostLogsThroughTheDefaultLog)
{
    setDefault("QOLog:File", m_root + "/ferrule-%N-%P.log");
    setDefault("QOLog:Threshold", "debug");
    auto r = ferrule({ "--services", m_services, "list" });
    ASSERT_EQ(r.status, 0) << r.err;
    // %N and %P became the process name and id.
    std::string cmd = "cat " + shellQuote(m_root) + "/ferrule-ferrule-[0-9]*.log > " + shellQuote(m_root + "/all.log");
    // The test does not know the process id in the file's name, so the shell has to find it. Only
    // the folder is quoted; the pattern after it stays open to expansion.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string log = readFile(m_root + "/all.log");
    std::istringstream lines(log);
    std::string first, line;
    std::getline(lines, first);
    // "2008-03-15 14:25:03.123: ferrule[!]: QOLog initialized [path=...] [threshold=debug]"
    EXPECT_EQ(first.substr(23), ": ferrule[!]: QOLog initialized [path=" + m_root + "/ferrule-%N-%P.log] [threshold=debug]") << first;
    // Counts the lines marked [D], which show that the debug threshold took effect. A find result
    // of 23 puts the text right behind the timestamp, which is 23 characters long.
    int scans = 0;
    while (std::getline(lines, line)) {
        // Stops before the fixed positions below are read, as substr throws when it starts past
        // the end of a short line.
        ASSERT_GE(line.size(), 24u);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line.substr(19, 1), ".");
        if (line.find(": ferrule[D]: Scanning directory ") == 23)
            ++scans;
    }
    EXPECT_GE(scans, 2) << log;
}

// Each run adds a line to the host's own log; past 1 MiB it starts afresh and
// keeps the old file as ferrule.log.1.
TEST_F(FerruleTest, TheHostsOwnLogStaysBounded)
{
    // The environment made in SetUp has no XDG_STATE_HOME, so the log lies in the usual place
    // under HOME.
    std::string dir = m_root + "/home/.local/state/ferrule";
    ASSERT_EQ(std::system(("mkdir -p " + shellQuote(dir)).c_str()), 0);
    // 1100 * 1024 is 1,126,400 bytes, a little over the limit of 1,048,576.
    std::string big(1100 * 1024, 'x');
    writeFile(dir + "/ferrule.log", big);
    ASSERT_EQ(ferrule({ "--services", m_services, "list" }).status, 0);
    // The old log is kept whole, byte for byte, and the new one starts with this run's own lines.
    EXPECT_EQ(readFile(dir + "/ferrule.log.1"), big);
    std::string fresh = readFile(dir + "/ferrule.log");
    EXPECT_NE(fresh.find("QOLog initialized"), std::string::npos) << fresh;
    EXPECT_LT(fresh.size(), 1024u);

    // Below the limit the log only grows; a log the user chose is theirs.
    ASSERT_EQ(ferrule({ "--services", m_services, "list" }).status, 0);
    // Growth shows that the second run added to the log and did not start it afresh.
    EXPECT_GT(readFile(dir + "/ferrule.log").size(), fresh.size());
    setDefault("QOLog:File", m_root + "/mine.log");
    // Written after the setting, so nothing the defaults command may log is in it and the size
    // compared below is exact.
    writeFile(m_root + "/mine.log", big);
    ASSERT_EQ(ferrule({ "--services", m_services, "list" }).status, 0);
    // A chosen log of the same size as the one set aside above has to grow past the limit.
    EXPECT_GT(readFile(m_root + "/mine.log").size(), big.size());
    EXPECT_EQ(readFile(dir + "/ferrule.log.1"), big) << "the host's own log was not touched";
}

TEST_F(FerruleTest, APlugInWithAHigherVersionInTheUsersFolderWins)
{
    std::string mine = m_root + "/data/ferrule/PlugIns";
    // The copy differs from the built-in plug-in only in its version, 1.10 against 1.0, so nothing
    // else can decide between them. sed takes "|" as its separator because the text holds a "/".
    std::string cmd = "mkdir -p " + shellQuote(mine) + " && cp -r " + shellQuote(std::string(FERRULE_BINARY_DIR) + "/lib/ferrule/PlugIns/RBContext.plugin") + " "
        + shellQuote(mine) + " && sed -i 's|<string>1.0</string>|<string>1.10</string>|' " + shellQuote(mine + "/RBContext.plugin/Contents/Info.plist");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto r = ferrule({ "contexts" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(mine + "/RBContext.plugin"), std::string::npos) << r.out;
    // The built-in one must be absent: the newer plug-in replaces it and is not listed beside it.
    EXPECT_EQ(r.out.find(std::string(FERRULE_BINARY_DIR) + "/lib/ferrule/PlugIns/RBContext.plugin"), std::string::npos) << r.out;
}

// A plug-in whose code cannot be loaded does not keep the extension from one
// that can, and is tried only when a command needs its language.
TEST_F(FerruleTest, APlugInThatCannotBeLoadedGivesWayToOneThatCan)
{
    std::string mine = m_root + "/data/ferrule/PlugIns";
    std::string builtIn = std::string(FERRULE_BINARY_DIR) + "/lib/ferrule/PlugIns/RBContext.plugin";
    // The first edit changes the identifier, which makes a rival for the same extension. The
    // second keeps it and raises the version, which makes an update of the same plug-in.
    struct Case {
        const char* what;
        std::string bundle;
        std::string edit; // of its Info.plist
    } cases[] = {
        { "another plug-in for .rb", "Broken.plugin", "s|org.ferrule.context.ruby|org.example.broken|" },
        { "a newer version that is broken", "RBContext.plugin", "s|<string>1.0</string>|<string>1.10</string>|" },
    };
    writeService("Text", "Upper.rb", "def runService(pb)\nend\n");
    for (auto& c : cases) {
        std::string bundle = mine + "/" + c.bundle;
        // The folder is emptied first, so the second case does not meet the bundle of the first.
        // Only the library is replaced by text: Info.plist stays readable, and the plug-in is
        // offered like a sound one until its code is loaded.
        std::string cmd = "rm -rf " + shellQuote(mine) + " && mkdir -p " + shellQuote(mine) + " && cp -r " + shellQuote(builtIn) + " " + shellQuote(bundle)
            + " && sed -i '" + c.edit + "' " + shellQuote(bundle + "/Contents/Info.plist") + " && echo 'no code' > " + shellQuote(bundle + "/Contents/Linux/RBContext.so");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.what;

        auto list = ferrule({ "--services", m_services, "list" });
        EXPECT_EQ(list.status, 0) << c.what;
        // The list needs no Ruby code to run, so the broken library is not tried and there is
        // nothing to report.
        EXPECT_EQ(list.err.find("cannot load"), std::string::npos) << c.what << ": " << list.err;

        auto check = ferrule({ "--services", m_services, "check", "Text/Upper" });
        EXPECT_EQ(check.status, 0) << c.what << ": " << check.err;
        // The check needs the language. It names the bundle that failed and then the one that
        // takes over, so the user can see which runs the scripts.
        EXPECT_NE(check.err.find("ferrule: cannot load the plug-in " + bundle + ": "), std::string::npos) << c.what << ": " << check.err;
        EXPECT_NE(check.err.find("ferrule: running .rb scripts with " + builtIn + " instead\n"), std::string::npos) << c.what << ": " << check.err;

        auto contexts = ferrule({ "contexts" });
        EXPECT_EQ(contexts.status, 0) << c.what;
        EXPECT_NE(contexts.out.find(".rb     Ruby       RBContext    " + builtIn + "\n"), std::string::npos) << c.what << ": " << contexts.out;
    }
    // One panel for each of the two cases, as the record is kept from one ferrule process to the
    // next.
    EXPECT_EQ(panelsShown().size(), 2u) << "each check reached the Ruby context";
}

// A plug-in that loads and then fails its checks stays in the process with
// its classes: it sets nothing up, and a plug-in of the same class is not
// loaded on top of it (the two would be merged into one class).
TEST_F(FerruleTest, APlugInTurnedDownAfterLoadingLeavesNothingBehind)
{
    std::string mine = m_root + "/data/ferrule/PlugIns";
    std::string python = std::string(FERRULE_BINARY_DIR) + "/lib/ferrule/PlugIns/PYContext.plugin";
    std::string impostor = mine + "/RBContext.plugin";
    // The Python plug-in, saying it is a newer Ruby one.
    std::string cmd = "mkdir -p " + shellQuote(mine) + " && cp -r " + shellQuote(python) + " " + shellQuote(impostor) + " && sed -i "
        + "'s|org.ferrule.context.python|org.ferrule.context.ruby|; s|<string>py</string>|<string>rb</string>|; s|<string>1.0</string>|<string>1.10</string>|' "
        + shellQuote(impostor + "/Contents/Info.plist");
    // Only Info.plist is changed; the library still holds the Python code. The mismatch therefore
    // shows once the code is loaded and asked for its extension.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    writeService("Text", "Upper.rb", "def runService(pb)\nend\n");

    auto check = ferrule({ "--services", m_services, "check", "Text/Upper" });
    EXPECT_NE(check.err.find("runs .py scripts, not the .rb its Info.plist says"), std::string::npos) << check.err;
    EXPECT_EQ(check.status, 0) << check.err; // the built-in Ruby plug-in stands in

    // A new process, which loads the impostor again. Its class PYContext is then in place, so the
    // real Python plug-in, which brings a class of that name, is refused with the message checked
    // below.
    auto contexts = ferrule({ "contexts" });
    EXPECT_EQ(contexts.out.find(impostor), std::string::npos) << "the turned-down plug-in set up its help:\n" << contexts.out;
    EXPECT_NE(contexts.err.find("its class PYContext is taken by another plug-in"), std::string::npos) << contexts.err;
}
