// A fresh folder per test, removed with everything in it afterwards.
#ifndef QOR488CONFIG_TESTS_TEMP_FOLDER_H
#define QOR488CONFIG_TESTS_TEMP_FOLDER_H

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const;
    // The path of `name` in folders made inside this one, exactly `length`
    // characters long.
    std::string fileAtLength(const std::string& name, size_t length) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// Names of the entries of a folder, sorted.
std::string listFolder(const std::string& path);

#endif
