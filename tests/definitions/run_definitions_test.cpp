// Reading the definition lists for a run: the fields of an entry and the
// typed values the engine reads.

#include "definitions/run_definitions.h"

#include <gtest/gtest.h>

namespace vorlix {
namespace {

TEST(RunDefinitionsTest, EntryFields) {
  struct Case {
    const char* entry;
    const char* field1;
    const char* field2;
    const char* rest1;
    const char* rest2;
    const char* title;
  };
  const Case cases[] = {
      {"0x10,0x20,font table", "0x10", "0x20", "0x20,font table", "font table", "font table"},
      {"0x10,0x20,a,b", "0x10", "0x20", "0x20,a,b", "a,b", "a,b"},
      {"main,L0013", "main", "", "L0013", "", "L0013"},
      {"L0013", "", "", "L0013", "", ""},
      {"/0x10,0x20,off", "", "", "", "", "off"},
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(Field1(c.entry), c.field1);
    EXPECT_EQ(Field2(c.entry), c.field2);
    EXPECT_EQ(RestAfterField1(c.entry), c.rest1);
    EXPECT_EQ(RestAfterField2(c.entry), c.rest2);
    EXPECT_EQ(BlockTitle(c.entry), c.title);
  }
}

}  // namespace
}  // namespace vorlix
