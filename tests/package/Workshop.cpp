/*
 * Gives each test its own temporary directory and runs shell tools inside it. SetUp stores the
 * directory in dir_, which the file helpers and commands all build on, and TearDown deletes it
 * with its contents. Certificates are made by writing a certtool template and then running
 * certtool on it. An authority has to be made before the signers it issues, because MakeSigner
 * loads the authority's .pem and .key from the same directory.
 */
#include "Workshop.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

void Workshop::SetUp() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/mervix-package-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
}

void Workshop::TearDown() {
    std::filesystem::remove_all(dir_);
}

void Workshop::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void Workshop::WriteText(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> Workshop::Read(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Workshop::Output(const std::string& command) const {
    // The && keeps the command from running in some other directory when the cd fails.
    const std::string line = "cd '" + dir_.string() + "' && " + command;
    std::string output;
    if (std::FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

void Workshop::Run(const std::string& command) const {
    const std::string line = "cd '" + dir_.string() + "' && " + command + " 2>&1";
    const int status = std::system(line.c_str());
    // A fatal assertion returns from Run only; the caller carries on with its next statement.
    ASSERT_EQ(status, 0) << line;
}

void Workshop::MakeAuthority(const std::string& name) const {
    WriteText(name + ".tmpl",
              "cn = \"" + name + "\"\nca\ncert_signing_key\nexpiration_days = 30\n");
    Run("certtool --generate-privkey --key-type rsa --bits 2048 --outfile " + name +
        ".key >/dev/null && certtool --generate-self-signed --load-privkey " + name +
        ".key --template " + name + ".tmpl --outfile " + name + ".pem >/dev/null");
}

void Workshop::MakeSigner(const std::string& name, const std::string& authority,
                          const std::string& from, const std::string& until) const {
    std::string validity = "expiration_days = 30\n";
    // from alone decides: when it is empty, until is ignored and the 30 days apply. Dates in the
    // past give a certificate that has already expired.
    if (!from.empty())
        validity = "activation_date = \"" + from + "\"\nexpiration_date = \"" + until + "\"\n";
    WriteText(name + ".tmpl", "cn = \"" + name + "\"\nsigning_key\ncode_signing_key\n" + validity);
    Run("certtool --generate-privkey --key-type rsa --bits 2048 --outfile " + name +
        ".key >/dev/null && certtool --generate-certificate --load-privkey " + name +
        ".key --load-ca-certificate " + authority + ".pem --load-ca-privkey " + authority +
        ".key --template " + name + ".tmpl --outfile " + name + ".pem >/dev/null");
}
