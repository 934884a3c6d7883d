// The service's log as the starter keeps it: appended, rotated once past its
// bound, and never written through a link planted in place of the folder or
// the file (symbolic links here; junctions follow the same rules on Windows).

#include "platform/BoundedLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class BoundedLogTest : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/boundedlog.XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        root_ = pattern;
        folder_ = root_ + "/Vexitra";
        log_ = folder_ + "/VexitraService.log";
        old_ = folder_ + "/VexitraService.old.log";
        // What a link would lead to: a file the writer must never change.
        victim_ = root_ + "/victim";
        writeAll(victim_, "not the log's");
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    bool open(platform::BoundedLog& log, std::uint64_t limit = 100) {
        return log.open(folder_, "VexitraService", limit);
    }

    std::string root_, folder_, log_, old_, victim_;
};

TEST_F(BoundedLogTest, MakesItsFolderAndAppends) {
    {
        platform::BoundedLog log;
        ASSERT_TRUE(open(log)) << log.error();
        EXPECT_TRUE(log.write("one\n", 4));
    }
    platform::BoundedLog log;
    ASSERT_TRUE(open(log)) << log.error();
    EXPECT_EQ(4u, log.size());
    EXPECT_TRUE(log.write("two\n", 4));
    EXPECT_EQ("one\ntwo\n", readAll(log_));
    EXPECT_FALSE(exists(old_));
}

// A second start of the service logs while the first still runs: each
// line goes at the end as the file is then, none over another's.
TEST_F(BoundedLogTest, TwoWritersAtOnceEachAppend) {
    platform::BoundedLog first;
    ASSERT_TRUE(open(first, 1000)) << first.error();
    ASSERT_TRUE(first.write("first starts\n", 13));
    platform::BoundedLog second;
    ASSERT_TRUE(open(second, 1000)) << second.error();
    ASSERT_TRUE(second.write("second starts\n", 14));
    ASSERT_TRUE(first.write("first goes on\n", 14));
    ASSERT_TRUE(second.write("second ends\n", 12));
    EXPECT_EQ("first starts\nsecond starts\nfirst goes on\nsecond ends\n", readAll(log_));
}

TEST_F(BoundedLogTest, PastItsBoundWhileWritingTheFileBecomesTheOldLog) {
    platform::BoundedLog log;
    ASSERT_TRUE(open(log)) << log.error();
    writeAll(old_, "the one before");
    const std::string line(60, 'x');
    EXPECT_TRUE(log.write(line.data(), line.size()));
    EXPECT_EQ(60u, log.size());
    EXPECT_TRUE(log.write(line.data(), line.size()));
    // The bound passed: the 120 bytes are the old log, a new one is begun.
    EXPECT_EQ(line + line, readAll(old_));
    EXPECT_EQ("", readAll(log_));
    EXPECT_EQ(0u, log.size());
    EXPECT_TRUE(log.write("after\n", 6));
    EXPECT_EQ("after\n", readAll(log_));
}

TEST_F(BoundedLogTest, AFileAlreadyPastItsBoundIsRotatedAtOpen) {
    ASSERT_EQ(0, ::mkdir(folder_.c_str(), 0700));
    writeAll(log_, std::string(101, 'y'));
    platform::BoundedLog log;
    ASSERT_TRUE(open(log)) << log.error();
    EXPECT_EQ(101u, readAll(old_).size());
    EXPECT_EQ(0u, log.size());
    // At the bound exactly, it stays.
    writeAll(log_, std::string(100, 'z'));
    ASSERT_TRUE(open(log)) << log.error();
    EXPECT_EQ(100u, log.size());
}

// Each planted thing in the place of the folder or the log: the open is
// refused and what the link leads to is left as it was.
TEST_F(BoundedLogTest, RefusesLinksPlantedInPlaceOfTheFolderOrTheLog) {
    struct Case {
        const char* name;
        std::function<void(BoundedLogTest&)> plant;
    };
    const Case cases[] = {
        {"folder is a symbolic link to another folder",
         [](BoundedLogTest& t) {
             ::mkdir((t.root_ + "/elsewhere").c_str(), 0700);
             ::symlink((t.root_ + "/elsewhere").c_str(), t.folder_.c_str());
             t.victim_ = t.root_ + "/elsewhere/VexitraService.log";
             writeAll(t.victim_, "not the log's");
         }},
        {"log is a symbolic link",
         [](BoundedLogTest& t) {
             ::mkdir(t.folder_.c_str(), 0700);
             ::symlink(t.victim_.c_str(), t.log_.c_str());
         }},
        {"log is a dangling symbolic link",
         [](BoundedLogTest& t) {
             ::mkdir(t.folder_.c_str(), 0700);
             ::unlink(t.victim_.c_str());
             ::symlink(t.victim_.c_str(), t.log_.c_str());
         }},
        {"log is a hard link",
         [](BoundedLogTest& t) {
             ::mkdir(t.folder_.c_str(), 0700);
             ::link(t.victim_.c_str(), t.log_.c_str());
         }},
        {"log is a folder",
         [](BoundedLogTest& t) {
             ::mkdir(t.folder_.c_str(), 0700);
             ::mkdir(t.log_.c_str(), 0700);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.plant(*this);
        const std::string before = exists(victim_) ? readAll(victim_) : "(none)";
        platform::BoundedLog log;
        EXPECT_FALSE(open(log));
        EXPECT_FALSE(log.isOpen());
        EXPECT_FALSE(log.error().empty());
        EXPECT_FALSE(log.write("written through\n", 16));
        EXPECT_EQ(before, exists(victim_) ? readAll(victim_) : "(none)");
    }
}

TEST_F(BoundedLogTest, AnOldLogThatIsALinkIsReplacedNotFollowed) {
    ASSERT_EQ(0, ::mkdir(folder_.c_str(), 0700));
    ASSERT_EQ(0, ::symlink(victim_.c_str(), old_.c_str()));
    platform::BoundedLog log;
    ASSERT_TRUE(open(log)) << log.error();
    const std::string text(150, 'w');
    EXPECT_TRUE(log.write(text.data(), text.size()));
    EXPECT_EQ("not the log's", readAll(victim_));
    struct stat info {};
    ASSERT_EQ(0, ::lstat(old_.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(text, readAll(old_));
}

// The log's name swapped for a link while it is open: the rotation renames
// nothing it did not open and writes nothing through the link.
TEST_F(BoundedLogTest, ALinkSwappedInWhileOpenIsNeitherRotatedNorWrittenThrough) {
    platform::BoundedLog log;
    ASSERT_TRUE(open(log)) << log.error();
    ASSERT_EQ(0, ::rename(log_.c_str(), (root_ + "/moved").c_str()));
    ASSERT_EQ(0, ::symlink(victim_.c_str(), log_.c_str()));
    const std::string text(150, 'v');
    EXPECT_FALSE(log.write(text.data(), text.size()));
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ("not the log's", readAll(victim_));
    EXPECT_FALSE(exists(old_));
    // The file that was open is emptied rather than left past the bound.
    EXPECT_EQ("", readAll(root_ + "/moved"));
}

}  // namespace
