#include "framesim/HostConfigStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace framesim {
namespace {

namespace fs = std::filesystem;

class HostConfigStoreTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("framesim-store-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = HostConfigStore::pathInDirectory(dir_.string());
    }
    void TearDown() override { fs::remove_all(dir_); }

    static vexitra::HostConfig record(int seed) {
        vexitra::HostConfig c;
        for (std::size_t i = 0; i < sizeof c; ++i)
            reinterpret_cast<unsigned char*>(&c)[i] = static_cast<unsigned char>(seed + i * 7);
        return c;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(HostConfigStoreTest, PathInDirectory) {
    EXPECT_EQ(HostConfigStore::pathInDirectory(""), "Vexitra.ini");
    EXPECT_EQ(HostConfigStore::pathInDirectory("/a/b"), "/a/b/Vexitra.ini");
    EXPECT_EQ(HostConfigStore::pathInDirectory("/a/b/"), "/a/b/Vexitra.ini");
    EXPECT_EQ(HostConfigStore::pathInDirectory("C:\\x\\"), "C:\\x\\Vexitra.ini");
}

TEST_F(HostConfigStoreTest, RecordsSurviveAReloadAndDeletesToo) {
    {
        HostConfigStore store(path_);
        EXPECT_FALSE(store.get(7).has_value());
        EXPECT_TRUE(store.set(7, record(1)));
        EXPECT_TRUE(store.set(HostConfigStore::kDefaultKey, record(2)));
        EXPECT_TRUE(store.set(9, record(3)));
        EXPECT_TRUE(store.erase(9));
    }
    HostConfigStore reloaded(path_);
    const vexitra::HostConfig seven = record(1), fallback = record(2);
    const auto gotSeven = reloaded.get(7);
    ASSERT_TRUE(gotSeven.has_value());
    EXPECT_EQ(std::memcmp(&*gotSeven, &seven, sizeof seven), 0);
    const auto gotDefault = reloaded.get(HostConfigStore::kDefaultKey);
    ASSERT_TRUE(gotDefault.has_value());
    EXPECT_EQ(std::memcmp(&*gotDefault, &fallback, sizeof fallback), 0);
    EXPECT_FALSE(reloaded.get(9).has_value());
}

TEST_F(HostConfigStoreTest, DamagedEntriesAreIgnored) {
    const vexitra::HostConfig good = record(5);
    {
        HostConfigStore store(path_);
        store.set(4, good);
    }
    std::ofstream(path_, std::ios::app) << "[Usb5]\nHostConfig=abc\n[Usbx]\nHostConfig=00\n"
                                        << "[Usb6]\nOther=1\nno equals sign\n";
    HostConfigStore store(path_);
    const auto gotFour = store.get(4);
    ASSERT_TRUE(gotFour.has_value());
    EXPECT_EQ(std::memcmp(&*gotFour, &good, sizeof good), 0);
    EXPECT_FALSE(store.get(5).has_value());
    EXPECT_FALSE(store.get(6).has_value());
}

TEST_F(HostConfigStoreTest, MissingDirectoryFailsToSaveButKeepsTheRecord) {
    HostConfigStore store((dir_ / "absent" / "Vexitra.ini").string());
    EXPECT_FALSE(store.set(1, record(1)));
    EXPECT_TRUE(store.get(1).has_value());
}

// Every process that loads the library has a store of its own on the one
// file: what one stores, deletes or replaces the others read next.
TEST_F(HostConfigStoreTest, StoresOnOneFileSeeEachOthersChanges) {
    HostConfigStore service(path_);
    HostConfigStore controller(path_);
    EXPECT_FALSE(service.get(7).has_value());

    ASSERT_TRUE(controller.set(7, record(1)));
    const auto holds = [](const std::optional<vexitra::HostConfig>& got, int seed) {
        const vexitra::HostConfig want = record(seed);
        return got.has_value() && std::memcmp(&*got, &want, sizeof want) == 0;
    };
    EXPECT_TRUE(holds(service.get(7), 1));

    // A change is made to what the file holds now, not to a stale copy.
    ASSERT_TRUE(service.set(8, record(2)));
    ASSERT_TRUE(controller.set(7, record(3)));
    EXPECT_TRUE(holds(service.get(7), 3));
    EXPECT_TRUE(controller.get(8).has_value());

    ASSERT_TRUE(controller.erase(7));
    EXPECT_FALSE(service.get(7).has_value());
    EXPECT_TRUE(service.get(8).has_value());

    // The file gone: nothing stored any more.
    fs::remove(path_);
    EXPECT_FALSE(service.get(8).has_value());

    // Writes leave no temporary files behind.
    ASSERT_TRUE(service.set(9, record(4)));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// The file's clock moves in coarse steps (a scheduler tick on Linux, up to
// about 15 ms on Windows): records of one size stored one after the other
// within one step must still each be read by the other process.
TEST_F(HostConfigStoreTest, ChangesOfOneSizeWithinOneClockStepAreSeen) {
    HostConfigStore service(path_);
    HostConfigStore controller(path_);
    ASSERT_TRUE(controller.set(7, record(0)));
    for (int seed = 1; seed <= 200; ++seed) {
        ASSERT_TRUE(service.get(7).has_value());  // reads what is there now
        ASSERT_TRUE(controller.set(7, record(seed)));
        const auto got = service.get(7);
        const vexitra::HostConfig want = record(seed);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << "change " << seed << " unseen";
    }
}

}  // namespace
}  // namespace framesim
