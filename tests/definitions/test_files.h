#pragma once

// A fresh directory per test under the build tree, and small file helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_error.h"
#include "common/text_file.h"

namespace vorlix::testing {

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::path(VORLIX_BINARY_DIR) / "definitions_test_files" / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }

  // Full name of a file in the directory.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = *this / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::size_t FileCount() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_)) ++n;
    return n;
  }

 private:
  std::filesystem::path path_;
};

// A definition file with the usual four head lines, the entries and the end
// line, CR LF throughout.
inline std::string DefinitionFileBytes(const std::vector<std::string>& entries,
                                       const std::string& line2 = "/#",
                                       const std::string& line3 = "/#") {
  std::string bytes = "/# head\r\n" + line2 + "\r\n" + line3 + "\r\n/# ---\r\n";
  for (const std::string& entry : entries) bytes += entry + "\r\n";
  return bytes + "/eof/\r\n";
}

// Runs `action` and expects a FileError that names `file` and gives a reason.
template <typename Action>
void ExpectFileError(const std::string& file, Action action) {
  try {
    action();
    ADD_FAILURE() << "no FileError for " << file;
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_FALSE(e.reason().empty());
  }
}

}  // namespace vorlix::testing
