// The veruru tool, run as a real child process on real files.

#include "veruru/MagicData.h"

#include "TestSupport.h"

#include "platform/io/FileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {
#include "data/vectors.inc"

using namespace VeruruTest;

// What one run of the tool left behind; status is -1 when the child did not exit normally, for
// example after a signal.
struct Result {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, so tests that care whether a file exists ask
// the filesystem instead.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const std::string& path, std::string_view bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a child process opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string str(const std::vector<uint8_t>& v)
{
    return { v.begin(), v.end() };
}

// Gives each test its own temporary directory, which also holds the standard stream files that run
// writes.
class VeruruCLI : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char dir[] = "/tmp/veruru-cli-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs the tool with stdin from a file of the given bytes; standard
    // output and error go to files, so no pipe can fill up.
    Result run(std::vector<std::string> args, std::string_view input = {})
    {
        // Written even when input is empty, so the tool then meets end of file at once and does
        // not read the test's own standard input.
        spit(path(".stdin"), input);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(open(path(".stdin").c_str(), O_RDONLY), 0);
            dup2(open(path(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            // execv wants pointers to non-const characters; the argument strings belong to args,
            // taken by value, and live until the exec.
            std::vector<char*> argv { const_cast<char*>(VERURU_TOOL) };
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VERURU_TOOL, argv.data());
            // Reached only if execv fails. _exit keeps the child from running the test program's
            // exit handlers, and 127 matches none of the statuses expected below.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // The output files are read only after waitpid, when the child has finished writing.
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(path(".stdout")), slurp(path(".stderr")) };
    }

    std::string m_dir;
};

} // namespace

// The library's own encoding, made in this process, is the reference for what the tool writes; a
// dash stands for standard input or output.
TEST_F(VeruruCLI, EncodeDecodeThroughFilesAndStandardStreams)
{
    const std::string plain = str(pattern(10000));
    spit(path("plain"), plain);
    ASSERT_EQ(run({ "encode", path("plain"), path("magic") }).status, 0);
    auto expected = QOSecurity::encodedMagicData(*platform::Data::withBytes(plain));
    EXPECT_EQ(slurp(path("magic")), expected->stringView());

    EXPECT_EQ(run({ "decode", path("magic"), path("back") }).status, 0);
    EXPECT_EQ(slurp(path("back")), plain);

    Result r = run({ "decode", "-", "-" }, slurp(path("magic")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain);
    r = run({ "encode", "-", "-" }, plain);
    EXPECT_EQ(r.out, expected->stringView());

    // The same file in and out is replaced whole.
    ASSERT_EQ(run({ "decode", path("magic"), path("magic") }).status, 0);
    EXPECT_EQ(slurp(path("magic")), plain);
}

TEST_F(VeruruCLI, DamagedFilesExitOneAndLeaveOutputAlone)
{
    const std::string magic(QOSecurity::encodedMagicData(*platform::Data::withBytes(str(pattern(500))))->stringView());
    std::string corrupt = magic;
    // Flipping one bit of the last byte keeps the length valid, so only the content check can
    // notice the damage.
    corrupt.back() ^= 1;
    // Lengths 0 and 16 are reported as bad magic data, whereas 20 bytes get further and end in a
    // range error.
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        { corrupt, "QOCorruptMagicDataException: [" },
        { magic.substr(0, 16), "QOBadMagicDataException: [" },
        { "", "QOBadMagicDataException" },
        { magic.substr(0, 20), "NSRangeException: " },
    };
    for (const auto& c : cases) {
        spit(path("in"), c.bytes);
        // Existing content that must survive a failed decode.
        spit(path("out"), "precious");
        Result r = run({ "decode", path("in"), path("out") });
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The range error carries no method suffix, so the full wording is checked for the two
        // magic data exceptions only.
        if (c.message.find("Magic") != std::string::npos) {
            EXPECT_NE(r.err.find(" decodedMagicData]: There is a data corruption problem.\n"), std::string::npos) << r.err;
        }
        EXPECT_EQ(slurp(path("out")), "precious");
    }
    Result r = run({ "decode", path("missing"), path("out") });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path("missing")), std::string::npos);
    // An exact count also shows that no temporary file stays behind after the failures.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 5); // in, out and the three standard streams' files
}

// Without an argument or with a dash the tool reads standard input; the second digest is the MD5
// of no bytes at all.
TEST_F(VeruruCLI, Fingerprint)
{
    spit(path("abc"), "abc");
    Result r = run({ "fingerprint", path("abc") });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "900150983CD24FB0D6963F7D28E17F72\n");
    EXPECT_EQ(run({ "fingerprint" }, "abc").out, "900150983CD24FB0D6963F7D28E17F72\n");
    EXPECT_EQ(run({ "fingerprint", "-" }, "").out, "D41D8CD98F00B204E9800998ECF8427E\n");
    EXPECT_EQ(run({ "fingerprint", path("nothing") }).status, 1);
}

TEST_F(VeruruCLI, EncryptAndDecryptWithAKeyOrAKeyFile)
{
    const auto& v = CipherVectors[5]; // 1000 bytes
    spit(path("plain"), str(unhex(v.plain)));
    // The trailing newline, as an editor would leave it, must not count as part of the key.
    spit(path("key"), std::string(VectorKeyHex) + "\n");
    Result r = run({ "encrypt", "--key", VectorKeyHex, path("plain"), "-" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, str(unhex(v.cipher)));

    // Key digits are accepted in either case.
    std::string lower = VectorKeyHex;
    for (char& c : lower)
        c = char(std::tolower(c));
    r = run({ "decrypt", "--key", lower, "-", "-" }, str(unhex(v.cipher)));
    EXPECT_EQ(r.out, str(unhex(v.plain)));
    ASSERT_EQ(run({ "encrypt", "--key-file", path("key"), path("plain"), path("cipher") }).status, 0);
    EXPECT_EQ(slurp(path("cipher")), str(unhex(v.cipher)));

    // Five bytes are less than one 8-byte block, so deciphering fails with a range error and the
    // output file must not be created.
    r = run({ "decrypt", "--key", VectorKeyHex, "-", path("never") }, "short");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("NSRangeException"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("never")));
}

TEST_F(VeruruCLI, UsageErrorsExitTwoAndWriteNothing)
{
    spit(path("in"), "data");
    const std::string in = path("in"), out = path("never");
    const std::string key = VectorKeyHex;
    // Covers missing and surplus operands, a missing key, keys of 31 digits or with a
    // non-hexadecimal G, an option without its value, a key given to encode, an unknown option and
    // a repeated one.
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "frobnicate", in, out },
        { "encode", in },
        { "decode", in, out, out },
        { "encrypt", in, out },
        { "encrypt", "--key", key.substr(0, 31), in, out },
        { "encrypt", "--key", key.substr(0, 31) + "G", in, out },
        { "decrypt", "--key" },
        { "encode", "--key", key, in, out },
        { "fingerprint", in, in },
        { "encode", "--frob", in, out },
        { "encrypt", "--key", key, "--key", key, in, out },
    };
    for (const auto& args : cases) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.err.find("usage: veruru"), std::string::npos);
    }
    // Every case that names an output uses this same path, so one check after the loop covers them
    // all.
    EXPECT_FALSE(std::filesystem::exists(out));
    // Help that was asked for is a success, unlike the same tool called without arguments.
    EXPECT_EQ(run({ "--help" }).status, 0);
}
