// Pages, terms and checks of the full-text file for the record manager's
// tests.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "index/fulltext.h"
#include "platform/recman/fulltext_texts.h"

inline fulltext_page page(std::uint32_t number, std::uint32_t site, std::string title, std::string body,
                          std::string url_words = "", std::string headings = "") {
  return {number, site, std::move(title), std::move(url_words), std::move(headings), std::move(body)};
}

inline fulltext_term word(std::string text) { return {{std::move(text)}, false, false}; }

// Whether the engine's indexes hold exactly the words of the stored texts
// (the engine's own check, read back through the file's view).
inline void expect_indexes_match_texts(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(register_text_functions(db), SQLITE_OK);
  for (const char* table : {"pages", "titles", "leads"}) {
    std::string check = std::string("INSERT INTO ") + table + "(" + table + ", rank) VALUES('integrity-check', 1)";
    EXPECT_EQ(sqlite3_exec(db, check.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << table << ": " << sqlite3_errmsg(db);
  }
  sqlite3_close(db);
}
