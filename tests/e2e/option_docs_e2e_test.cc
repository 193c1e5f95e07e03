// Every option of the table is documented: the man page, the reference,
// and the README, the front page, both name it. Read from the source tree.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tool/cli/option_table.h"

namespace ramparo {
namespace {

/// The whole of the file `path` in the source tree, "" when unreadable.
std::string SourceFile(const std::string& path) {
  std::ifstream in(std::string(RAMPARO_SOURCE_DIR) + "/" + path,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The man page's text with roff's escaped hyphens ("\-") made plain.
std::string ManPageText() {
  std::string text = SourceFile("doc/ramparo.1.in");
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
      plain += '-';
      ++i;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

TEST(OptionDocsTest, EveryOptionIsInTheManPageAndTheReadme) {
  const std::string man = ManPageText();
  const std::string readme = SourceFile("README.md");
  ASSERT_FALSE(man.empty()) << "doc/ramparo.1.in not read";
  ASSERT_FALSE(readme.empty()) << "README.md not read";
  for (const OptionRow& row : OptionRows()) {
    const std::string name = Shown(row.id);
    EXPECT_NE(man.find(name), std::string::npos)
        << name << " is not in doc/ramparo.1.in";
    EXPECT_NE(readme.find(name), std::string::npos)
        << name << " is not in README.md";
  }
}

}  // namespace
}  // namespace ramparo
