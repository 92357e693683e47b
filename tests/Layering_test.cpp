// The layering of the source tree: every include of a project header names a folder that the
// including folder may use. Every library sees the whole of src/ on its include path, so an
// include of a folder above compiles; CMake links each folder's library only to those below
// it, so a call into one usually fails to link, and this test names the line in every case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Folder {
    const char* path;                     // below src/
    std::vector<const char*> mayInclude;  // folders below src/, the folder itself included
};

const std::vector<Folder>& Folders() {
    static const std::vector<Folder> folders = {
        {"platform/base", {"platform/base"}},
        {"platform/sockets", {"platform/base", "platform/sockets"}},
        {"platform/resources", {"platform/base", "platform/resources"}},
        {"platform/windows", {"platform/base", "platform/resources", "platform/windows"}},
        // The received-text view's arithmetic sees the standard library alone.
        {"platform/controls/textview", {"platform/controls/textview"}},
        {"platform/controls",
         {"platform/base", "platform/resources", "platform/windows", "platform/controls",
          "platform/controls/textview"}},
        {"platform/dialogs",
         {"platform/base", "platform/resources", "platform/windows", "platform/controls",
          "platform/controls/textview", "platform/dialogs"}},
        {"platform/app",
         {"platform/base", "platform/resources", "platform/windows", "platform/controls",
          "platform/controls/textview", "platform/dialogs", "platform/app"}},
        // The server core builds against the sockets room alone.
        {"net", {"net", "platform/base", "platform/sockets"}},
        // So does the program without a window.
        {"listen", {"listen", "net", "platform/base", "platform/sockets"}},
        {"ui",
         {"ui", "net", "platform/base", "platform/sockets", "platform/resources",
          "platform/windows", "platform/controls", "platform/controls/textview", "platform/dialogs",
          "platform/app"}},
        // A language is a table of texts by id and nothing else.
        {"ui/languages", {"ui", "platform/base"}},
        {"app",
         {"app", "ui", "net", "platform/base", "platform/sockets", "platform/resources",
          "platform/windows", "platform/controls", "platform/controls/textview", "platform/dialogs",
          "platform/app"}},
    };
    return folders;
}

fs::path SourceDir() {
    const char* dir = std::getenv("TARNWICK_SOURCE_DIR");
    return dir ? fs::path(dir) / "src" : fs::path();
}

// The folder below src/ that a quoted include names ("platform/base/AppName.h" ->
// "platform/base", "net/ClientSocket.h" -> "net").
std::string IncludedFolder(const std::string& include) {
    const fs::path path(include);
    return path.parent_path().generic_string();
}

TEST(Layering, EveryIncludeNamesAFolderBelowTheIncludingOne) {
    const fs::path src = SourceDir();
    if (src.empty()) GTEST_SKIP() << "TARNWICK_SOURCE_DIR is not set";
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::size_t includesSeen = 0;
    for (const Folder& folder : Folders()) {
        const std::set<std::string> allowed(folder.mayInclude.begin(), folder.mayInclude.end());
        ASSERT_TRUE(fs::is_directory(src / folder.path)) << folder.path;
        for (const fs::directory_entry& entry : fs::directory_iterator(src / folder.path)) {
            std::ifstream file(entry.path());
            std::string line;
            for (int number = 1; std::getline(file, line); ++number) {
                std::smatch match;
                if (!std::regex_search(line, match, include)) continue;
                ++includesSeen;
                EXPECT_TRUE(allowed.count(IncludedFolder(match[1])))
                    << entry.path().lexically_relative(src).generic_string() << ":" << number
                    << " includes " << match[1];
            }
        }
    }
    EXPECT_GT(includesSeen, 100u) << "the scan found hardly any includes; did the tree move?";
}

}  // namespace
