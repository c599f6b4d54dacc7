/*
 * Helpers that run dynrate for a test, check that the run went well and hand back its parsed time
 * line. The checks are EXPECTs, so a failed run is reported and the caller still gets whatever
 * could be parsed. PlayOk builds on PlayOkWithWarnings and adds the demand that there are no
 * warnings.
 */
#include "dynrate/HostTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dynrate/HostProcess.h"

std::string WithoutProgress(const std::string& err) {
    std::istringstream lines(err);
    std::string kept;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("dynrate: playing: ", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

HostOutput PlayOkWithWarnings(const std::wstring& arguments, std::vector<std::string>* warnings) {
    const HostRun run = RunDynRate(arguments);
    EXPECT_TRUE(run.started) << "QMV_BUILD_DIR must name the build directory";
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    std::istringstream lines(WithoutProgress(run.err));
    std::string other;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("dynrate: warning: ", 0) == 0) {
            warnings->push_back(line);
        } else {
            other += line + "\n";
        }
    }
    // What is left is neither progress nor a warning; comparing with an empty string prints the
    // stray lines on failure.
    EXPECT_EQ(other, "");
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "a CR in the output";
    return ParseHostOutput(run.out);
}

HostOutput PlayOk(const std::wstring& arguments) {
    std::vector<std::string> warnings;
    HostOutput output = PlayOkWithWarnings(arguments, &warnings);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    return output;
}

std::string ReadFileText(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    // A file that can't be opened yields an empty string. Binary mode keeps any CR visible to the
    // caller.
    text << file.rdbuf();
    return text.str();
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

TempFile::TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    path = std::wstring(folder) + name;
    // Removes a leftover of the same name, so that a test can't read an earlier run's file.
    DeleteFileW(path.c_str());
}

TempFile::~TempFile() {
    DeleteFileW(path.c_str());
}
