// The message table: the library's texts against their data file, the groups, the numbered prefixes and the
// lookup by number.

#include "settings/MessageTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "QvMpgUI.h"  // the buffer size the texts must fit

namespace {

using qv::settings::FindMessage;
using qv::settings::MessageGroups;
using qv::settings::MessageTexts;

struct DataFile {
  struct Group {
    uint32_t count;
    std::string title;
  };
  std::map<uint32_t, Group> groups;
  std::map<uint32_t, std::string> texts;  // as written, with the two-character escapes
};

/// Read here with its own code, not the build's generator, so that a fault of the generator shows.
DataFile ReadDataFile() {
  DataFile data;
  std::ifstream in(QV_MESSAGES_TSV);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (line.compare(0, tab, "group") == 0) {
      const size_t tab2 = line.find('\t', tab + 1);
      const size_t tab3 = line.find('\t', tab2 + 1);
      data.groups[std::stoul(line.substr(tab + 1, tab2 - tab - 1))] = {
          static_cast<uint32_t>(std::stoul(line.substr(tab2 + 1, tab3 - tab2 - 1))), line.substr(tab3 + 1)};
    } else {
      data.texts[std::stoul(line.substr(0, tab))] = line.substr(tab + 1);
    }
  }
  return data;
}

std::string Unescape(const std::string& written) {
  std::string text;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\\' && i + 1 < written.size() && (written[i + 1] == 'r' || written[i + 1] == 'n')) {
      text += written[++i] == 'r' ? '\r' : '\n';
    } else {
      text += written[i];
    }
  }
  return text;
}

TEST(MessageTable, HoldsExactlyTheTextsOfTheDataFile) {
  const DataFile data = ReadDataFile();
  ASSERT_EQ(372u, data.texts.size());
  ASSERT_EQ(data.texts.size(), MessageTexts().size());
  auto it = data.texts.begin();
  for (const auto& entry : MessageTexts()) {
    SCOPED_TRACE(entry.number);
    EXPECT_EQ(it->first, entry.number);
    EXPECT_EQ(Unescape(it->second), std::string(entry.text));
    ++it;
  }
}

TEST(MessageTable, TextsAreInNumberOrderAndNoneIsLongerThanTheLongest) {
  const auto texts = MessageTexts();
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(),
                             [](const auto& a, const auto& b) { return a.number < b.number; }));
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end(),
                               [](const auto& a, const auto& b) { return a.number == b.number; }),
            texts.end());
  size_t longest = 0;
  for (const auto& entry : texts) longest = std::max(longest, entry.text.size());
  EXPECT_EQ(qv::settings::kLongestMessage, longest);
  EXPECT_EQ(qv::settings::kLongestMessage + 1, kQvUiMessageBufferSize);
  EXPECT_EQ(qv::settings::kLongestMessage, FindMessage(7126)->size());
}

TEST(MessageTable, GroupsCountTheirTexts) {
  struct GroupCase {
    uint32_t base;
    uint32_t count;
  };
  const GroupCase kGroups[] = {
      {2000, 14}, {3000, 9},   {4000, 15}, {5000, 1},  {6000, 167}, {7000, 78}, {8000, 17}, {9000, 10},
      {11000, 8}, {13000, 1},  {16000, 5}, {21000, 1}, {22000, 1},  {31000, 3}, {40000, 13}, {51000, 12},
      {60000, 17},
  };
  const DataFile data = ReadDataFile();
  ASSERT_EQ(std::size(kGroups), MessageGroups().size());
  for (size_t i = 0; i < std::size(kGroups); ++i) {
    const auto& group = MessageGroups()[i];
    SCOPED_TRACE(group.base);
    EXPECT_EQ(kGroups[i].base, group.base);
    EXPECT_EQ(kGroups[i].count, group.count);
    EXPECT_EQ(data.groups.at(group.base).title, std::string(group.title));
    // A group holds the texts from its base up to the next group's base.
    const uint32_t next = i + 1 < std::size(kGroups) ? kGroups[i + 1].base : UINT32_MAX;
    const auto in = std::count_if(MessageTexts().begin(), MessageTexts().end(),
                                  [&](const auto& t) { return t.number >= group.base && t.number < next; });
    EXPECT_EQ(group.count, static_cast<uint32_t>(in));
  }
}

TEST(MessageTable, ANumberedTextBeginsWithItsOwnNumber) {
  for (const auto& entry : MessageTexts()) {
    SCOPED_TRACE(entry.number);
    if (entry.text.size() < 6 || !std::all_of(entry.text.begin(), entry.text.begin() + 6, ::isdigit)) continue;
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "%06u : ", entry.number);
    EXPECT_EQ(prefix, entry.text.substr(0, 9));
  }
  // Every text of the status bands carries the prefix.
  for (uint32_t base : {11000u, 13000u, 16000u, 21000u, 22000u, 31000u}) {
    for (const auto& entry : MessageTexts()) {
      if (entry.number / 1000 * 1000 != base) continue;
      SCOPED_TRACE(entry.number);
      char prefix[16];
      std::snprintf(prefix, sizeof(prefix), "%06u : ", entry.number);
      EXPECT_EQ(prefix, entry.text.substr(0, 9));
    }
  }
}

TEST(MessageTable, FindsOnlyTheNumbersItHolds) {
  EXPECT_EQ("006003 : Do you wish to save changes?", FindMessage(6003));
  EXPECT_EQ(" ", FindMessage(2500));
  EXPECT_EQ(" ", FindMessage(2510));
  EXPECT_EQ("  ", FindMessage(4508));
  for (const uint32_t number : {0u, 1999u, 2003u, 2005u, 5001u, 9010u, 60038u, 99999u, 0xFFFFFFFFu}) {
    EXPECT_EQ(std::nullopt, FindMessage(number)) << number;
  }
}

}  // namespace
