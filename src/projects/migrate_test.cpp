// Moving embedded development records into the catalog.
#include "projects/migrate.h"

#include <gtest/gtest.h>

#include "developments/catalog.h"
#include "git/test_repo.h"

namespace mq::developments::migrate {
namespace {

using git::testing::TempDir;
using git::testing::write_file;

// Runs the move against a catalog in a temporary folder, mixing ids that can be written with ids
// that cannot, and checks both the state left behind and the records in the catalog. The helper
// leaves the creation time empty, so the move has to fill it in.
model::Development record(std::string id) { return model::Development{.id = std::move(id), .name = "N"}; }

TEST(MoveToCatalogTest, DropsKnownRecordsAndKeepsFailedOnes) {
  TempDir dir;
  const auto folder = dir.path() / "developments";
  write_file(folder / "known.json", R"({"id":"known","name":"Catalog copy"})");
  projects::machine::MachineState state;
  // An id the catalog refuses to name a file with stands for a write that fails.
  state.developments = {record("known"), record("a/b"), record("new")};
  state.development_ids = {"known"};
  EXPECT_TRUE(move_to_catalog(state, folder));
  EXPECT_EQ(state.development_ids, (std::vector<std::string>{"known", "new"}));
  ASSERT_EQ(state.developments.size(), 1u);
  EXPECT_EQ(state.developments[0].id, "a/b");
  // The embedded record is named N, so this name shows that the catalog's copy was not written
  // over.
  EXPECT_EQ(catalog::read(folder, "known")->name, "Catalog copy");
  auto moved = catalog::read(folder, "new");
  ASSERT_TRUE(moved);
  // A UTC time to the second, such as 2026-01-02T00:00:00Z, has 20 characters.
  EXPECT_EQ(moved->created_at.size(), 20u);
}

TEST(MoveToCatalogTest, NothingMovedIsNoChange) {
  TempDir dir;
  projects::machine::MachineState state;
  EXPECT_FALSE(move_to_catalog(state, dir.path()));
  // Neither id can be written, so both records return to the list in their order and the caller
  // has nothing to save.
  state.developments = {record("a/b"), record("c\\d")};
  EXPECT_FALSE(move_to_catalog(state, dir.path()));
  ASSERT_EQ(state.developments.size(), 2u);
  EXPECT_EQ(state.developments[0].id, "a/b");
  EXPECT_EQ(state.developments[1].id, "c\\d");
  EXPECT_TRUE(state.development_ids.empty());
}

}  // namespace
}  // namespace mq::developments::migrate
