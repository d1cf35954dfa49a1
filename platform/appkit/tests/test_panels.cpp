/*
 * Checks the scripted and "none" panel backends through the public PanelProvider calls, without a
 * person or a display. The fixture gives each test its own directory with an answers file and a
 * record file, and makes both known through environment variables. A test writes its answers as
 * lines of JSON, runs panels that use them up in order, and compares the results. The record is
 * then read back as one JSON object a line to see what each panel was asked.
 */
#include "platform/appkit/PanelProvider.h"
#include "platform/core/Dictionary.h"
#include "platform/core/JSON.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace platform;

class ScriptedPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it must be modifiable and not a string
        // literal.
        char tmpl[] = "/tmp/ferrule-panels-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_answers = m_dir + "/answers";
        m_record = m_dir + "/record";
        // Both variables are set before the provider is made, so it finds them whenever it reads
        // them.
        setenv("FERRULE_PANEL_ANSWERS", m_answers.c_str(), 1);
        setenv("FERRULE_PANEL_RECORD", m_record.c_str(), 1);
        m_panels = PanelProvider::named("scripted");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so it is put back for the tests that run
        // later.
        unsetenv("FERRULE_PANEL_ANSWERS");
        unsetenv("FERRULE_PANEL_RECORD");
        std::system(("rm -rf " + m_dir).c_str());
    }
    // Replaces the whole queue. The stream is a temporary that closes at the end of the statement,
    // so the lines are in the file before a panel runs.
    void answers(const std::string& lines) { std::ofstream(m_answers) << lines; }
    std::vector<Ref<Dictionary>> recorded()
    {
        std::vector<Ref<Dictionary>> out;
        std::ifstream in(m_record);
        std::string line;
        while (std::getline(in, line))
            out.push_back(cast<Dictionary>(parseJSON(line)));
        return out;
    }

    std::string m_dir, m_answers, m_record;
    std::unique_ptr<PanelProvider> m_panels;
};

TEST_F(ScriptedPanelsTest, AnswersInOrderAndRecordsEveryPanel)
{
    // Five answers for the first five panels. The blank line does not count as one: the prompt
    // after it still gets "typed".
    answers("{\"button\":-1}\n\n{\"text\":\"typed\"}\n{\"selection\":[\"b\",5,0]}\n{\"paths\":[\"/x\",\"/y\"]}\n{\"path\":\"/z/f.txt\"}\n");
    EXPECT_EQ(m_panels->runInfo(S("Alert"), S("50% done %@"), S("Go"), {}, S("Other")), -1);
    EXPECT_EQ(m_panels->runPrompt(S("Enter some text"))->utf8(), "typed");
    auto chosen = m_panels->runSelect(S("Pick"), Array::of({ S("a"), S("b") }), true);
    ASSERT_TRUE(chosen);
    // A selection may name an item by text or by index and keeps its order: "b" gives 1, 5 is
    // dropped and 0 stays 0.
    ASSERT_EQ(chosen->count(), 2u); // index 5 does not exist
    EXPECT_EQ(cast<Number>(chosen->objectAtIndex(0))->intValue(), 1);
    EXPECT_EQ(cast<Number>(chosen->objectAtIndex(1))->intValue(), 0);
    EXPECT_EQ(m_panels->runOpen(S("/"), {}, false, true, true)->count(), 2u);
    EXPECT_EQ(m_panels->runSave(S("/z"), S("f.txt"))->utf8(), "/z/f.txt");
    // The queue is empty now: button panels cancel with -2, others with none.
    EXPECT_EQ(m_panels->runAlert(S("t"), S("m")), AlertErrorReturn);
    EXPECT_FALSE(m_panels->runPrompt(S("again")));

    auto rec = recorded();
    // Five answered panels and the two cancelled ones, which are recorded as well.
    ASSERT_EQ(rec.size(), 7u);
    EXPECT_EQ(rec[0]->get<String>("kind")->utf8(), "info");
    EXPECT_EQ(rec[0]->get<String>("message")->utf8(), "50% done %@");
    auto buttons = rec[0]->get<Array>("buttons");
    ASSERT_EQ(buttons->count(), 3u);
    EXPECT_EQ(cast<String>(buttons->objectAtIndex(0))->utf8(), "Go");
    // A button that was not given keeps its place as a null, so the third label stays at index 2.
    EXPECT_TRUE(isNull(buttons->objectAtIndex(1).get()));
    EXPECT_EQ(rec[2]->get<String>("kind")->utf8(), "select");
    EXPECT_TRUE(rec[2]->get<Number>("indicesOnly")->boolValue());
    EXPECT_EQ(rec[3]->get<String>("kind")->utf8(), "open");
    EXPECT_TRUE(rec[3]->get<Number>("allowMultiple")->boolValue());
    EXPECT_EQ(rec[5]->get<String>("kind")->utf8(), "alert");
}

TEST_F(ScriptedPanelsTest, AnswersAreSharedAcrossProvidersAndCancelWorks)
{
    // The middle line is passed over: the second panel gets button 0, and the third finds the
    // queue empty and is cancelled.
    answers("{\"cancel\":true}\nnot json\n{\"button\":0}\n");
    EXPECT_EQ(m_panels->runAlert(S("t"), S("m")), AlertErrorReturn);
    auto other = PanelProvider::named("scripted"); // another process would see the same queue
    // The new provider goes on after the line that the first one used, so the position in the
    // queue is not private to a provider.
    EXPECT_EQ(other->runAlert(S("t"), S("m"), S("Yes"), S("No")), AlertAlternateReturn);
    EXPECT_EQ(m_panels->runAlert(S("t"), S("m")), AlertErrorReturn);
}

TEST(Panels, NoneBackendCancelsAndUnknownBackendIsNone)
{
    auto none = PanelProvider::named("none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->runInfo(S("t"), S("m")), AlertErrorReturn);
    EXPECT_FALSE(none->runSave(S("/"), S("x")));
    // An unknown name gives a null pointer, not the provider called "none", so a caller has to
    // check before using it.
    EXPECT_FALSE(PanelProvider::named("fancy"));
}
