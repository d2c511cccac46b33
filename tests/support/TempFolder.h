#pragma once
// A temporary program folder per test: the built programs linked in, a fresh initlink.mdb, and
// everything removed at the end.
#include <string>

namespace testing_support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; } // trailing "/"
    std::string file(const std::string& relative) const;

    // Lays out a program folder: Korvane.dll with its reader, the main program and initlink.mdb.
    void installPrograms(bool withMain = true) const;
    // Copies the built template to link.mdb.
    void installDatabase() const;

    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

private:
    std::string m_path;
};

// Path of a file under tests/data.
std::string testData(const std::string& relative);

} // namespace testing_support
