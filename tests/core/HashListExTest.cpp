#include "core/HashListEx.h"

#include <gtest/gtest.h>

namespace {

// A record that counts its own end, as a partition record gives back its temporary letter.
struct TRecord {
    TRecord(int value, int& freed) : Value(value), freed_(freed) {}
    ~TRecord() { ++freed_; }
    int Value;

private:
    int& freed_;
};

std::string Keys(const THashListEx<TRecord>& list)
{
    std::string keys;
    for (std::size_t i = 0; i < list.Count(); ++i)
        keys += list.KeyAt(i) + (i + 1 < list.Count() ? "," : "");
    return keys;
}

TEST(HashListEx, KeepsOrderFindsByKeyAndOwnsItsRecords)
{
    int freed = 0;
    {
        THashListEx<TRecord> list;
        list.Add("3", std::make_unique<TRecord>(3, freed));
        list.Add("0", std::make_unique<TRecord>(0, freed));
        list.Add("12", std::make_unique<TRecord>(12, freed));
        EXPECT_EQ(Keys(list), "3,0,12");
        ASSERT_NE(list.Find("12"), nullptr);
        EXPECT_EQ(list.Find("12")->Value, 12);
        EXPECT_EQ(list.Find("4"), nullptr);
        EXPECT_EQ(list.IndexOf("0"), 1);

        list.Add("0", std::make_unique<TRecord>(100, freed)); // replaced in its place
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(Keys(list), "3,0,12");
        EXPECT_EQ(list.ItemAt(1).Value, 100);

        list.Insert(0, "new", std::make_unique<TRecord>(7, freed)); // newest first
        EXPECT_EQ(Keys(list), "new,3,0,12");
        EXPECT_EQ(list.IndexOf("12"), 3);

        EXPECT_TRUE(list.Remove("3"));
        EXPECT_FALSE(list.Remove("3"));
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(Keys(list), "new,0,12");
        EXPECT_EQ(list.Find("12")->Value, 12); // positions after the removed one still found
        EXPECT_EQ(list.IndexOf("12"), 2);

        list.Clear();
        EXPECT_EQ(freed, 5);
        EXPECT_TRUE(list.Empty());
        list.Add("again", std::make_unique<TRecord>(1, freed));
    }
    EXPECT_EQ(freed, 6); // the list frees what it still holds
}

} // namespace
