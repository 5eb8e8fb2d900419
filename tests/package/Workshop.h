#pragma once

// A fresh directory where a test makes package files with the standard
// tools (gcab, jcat-tool, certtool), removed after the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class Workshop : public testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void WriteText(const std::string& name, const std::string& text) const;
    std::vector<std::uint8_t> Read(const std::string& name) const;
    // Runs a shell command in the directory; its output goes to the test's log.
    // Fails the test when it does not exit with 0.
    void Run(const std::string& command) const;
    // Runs a shell command in the directory and gives its standard output.
    std::string Output(const std::string& command) const;

    // A throwaway certificate authority: <name>.pem and <name>.key.
    void MakeAuthority(const std::string& name) const;
    // A code-signing certificate issued by the authority, valid between the
    // two dates ("2020-01-01 00:00:00"), or for a month from now when empty.
    void MakeSigner(const std::string& name, const std::string& authority,
                    const std::string& from = "", const std::string& until = "") const;

    std::filesystem::path dir_;
};
