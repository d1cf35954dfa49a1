#pragma once
// Runs the real ferrule command in a private world: its own home, XDG
// folders, runtime directory, defaults file and scripted panels, so a test
// never touches the user's settings or pasteboards.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
    double seconds = 0;
};

class FerruleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs build/bin/ferrule with the arguments; ends it after maxSeconds.
    RunResult ferrule(const std::vector<std::string>& args, const std::string& input = {}, double maxSeconds = 60);
    // ferrule --services <services> run ...
    RunResult run(const std::vector<std::string>& args, double maxSeconds = 60);

    // Writes <services>/<group>/<file>; answers its path.
    std::string writeService(const std::string& group, const std::string& file, const std::string& text);
    void writeFile(const std::string& path, const std::string& text);
    std::string readFile(const std::string& path);
    void setDefault(const std::string& key, const std::string& value);
    // The scripted panels: answers to give, and what was shown (JSON lines).
    void panelAnswers(const std::vector<std::string>& lines);
    std::vector<std::string> panelsShown();

    std::string m_root;
    std::string m_services;
    std::string m_cache;
    std::map<std::string, std::string> m_env;
    std::string m_workingDirectory; // ferrule's, when not empty
};

std::string shellQuote(const std::string& s);
