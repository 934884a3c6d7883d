#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "service/tuio/CursorIndex.h"

namespace {

using TUIO::CursorIndex;
using TUIO::TuioCursor;

// Stand-ins for cursor pointers: the index only stores and compares them.
TuioCursor* cursorNo(std::uintptr_t n) { return reinterpret_cast<TuioCursor*>(n * 16); }

// The index against std::map over long runs of inserts, lookups and erases.
// The id sets are chosen to make the table's weak spots happen: ids that
// share a home slot (multiples of a power of two hash alike in their low
// bits only, but runs still form), runs that wrap past the last slot,
// erases from the middle of a run, and growth while runs are long.
TEST(CursorIndexTest, AgreesWithAMapThroughInsertsLookupsAndErases) {
    struct IdSet {
        const char* name;
        std::vector<std::int32_t> ids;
    };
    std::vector<IdSet> sets;
    {
        IdSet small{"small consecutive", {}};
        for (std::int32_t id = 0; id < 40; ++id) small.ids.push_back(id);
        sets.push_back(small);
        IdSet strided{"strided by 4096", {}};
        for (std::int32_t i = 0; i < 64; ++i) strided.ids.push_back(i * 4096);
        sets.push_back(strided);
        IdSet extremes{"negative and extreme", {INT32_MIN, INT32_MAX, -1, 0, 1, -2, INT32_MIN + 1}};
        for (std::int32_t i = 1; i < 30; ++i) extremes.ids.push_back(-i * 65536);
        sets.push_back(extremes);
        // Enough ids that some have their home in the last slots and some
        // in the first, so that runs wrap.
        IdSet scattered{"scattered", {}};
        std::mt19937 pick(7);
        for (int i = 0; i < 300; ++i) scattered.ids.push_back(static_cast<std::int32_t>(pick()));
        sets.push_back(scattered);
    }
    for (const IdSet& set : sets) {
        std::mt19937 random(20261219);
        CursorIndex index;
        std::map<std::int32_t, std::uintptr_t> model;
        std::uintptr_t next = 1;
        for (int step = 0; step < 20000; ++step) {
            const std::int32_t id = set.ids[random() % set.ids.size()];
            switch (random() % 3) {
                case 0: {
                    CursorIndex::Entry& entry = index.insert(id, cursorNo(next));
                    const auto known = model.find(id);
                    if (known == model.end()) {
                        model[id] = next;
                        EXPECT_EQ(entry.count, 0u) << set.name;
                    }
                    EXPECT_EQ(entry.first, cursorNo(model[id])) << set.name << ": an insert keeps the first";
                    ++next;
                    break;
                }
                case 1: {
                    CursorIndex::Entry* entry = index.find(id);
                    if (entry != nullptr) index.erase(entry);
                    model.erase(id);
                    break;
                }
                default:
                    break;
            }
            ASSERT_EQ(index.size(), model.size()) << set.name << " at step " << step;
            // Every id of the set, present or not, is found exactly as the
            // model has it: an erase that breaks a run shows here.
            for (std::int32_t probe : set.ids) {
                const CursorIndex::Entry* entry = index.find(probe);
                const auto known = model.find(probe);
                ASSERT_EQ(entry != nullptr, known != model.end())
                    << set.name << ": id " << probe << " at step " << step;
                if (entry != nullptr) {
                    ASSERT_EQ(entry->first, cursorNo(known->second)) << set.name;
                }
            }
        }
    }
}

}  // namespace
