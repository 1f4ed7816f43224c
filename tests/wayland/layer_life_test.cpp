// A layer surface's life without a compositor: what each transition asks of it, from the first
// commit to the keyboard given back and the output that goes.
#include "display/wayland/wayland_layer_life.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace stripband::testing {
namespace {

using platform::display::wayland::Keys;
using platform::display::wayland::LayerLife;
using Begin = LayerLife::Begin;

// A commit with nothing new for the surface: what its root is asked.
LayerLife::RootAsks CommitNothing(LayerLife& life, Keys on_demand, bool has_buffer = true) {
  // kKeep means the surface stays mapped. TakePlace and TakeContent only clear what is pending,
  // with their results dropped, and FinishCommit's first two arguments are false.
  EXPECT_EQ(life.StartCommit(true), Begin::kKeep);
  life.TakePlace();
  life.TakeContent();
  return life.FinishCommit(false, false, has_buffer, on_demand);
}

// A surface shown, configured and drawn, as the compositor's keyboard `on_demand` has it.
LayerLife Shown(Keys on_demand) {
  // Mapped and Configured come before the first commit, so a single commit takes the first picture
  // and shows the root.
  LayerLife life;
  life.Mapped();
  life.Configured();
  EXPECT_EQ(life.StartCommit(true), Begin::kKeep);
  EXPECT_TRUE(life.TakeContent());
  life.FinishCommit(false, true, true, on_demand);
  return life;
}

TEST(LayerLife, FirstShownWithTheKeyboardThenTakingItOnDemandOnceDrawn) {
  LayerLife life;
  // MapAtOnce is true only when asked with true, and only once.
  EXPECT_FALSE(life.MapAtOnce(false));
  ASSERT_TRUE(life.MapAtOnce(true));
  EXPECT_EQ(life.Mapped(), Keys::kExclusive);
  EXPECT_FALSE(life.MapAtOnce(true)) << "asked for twice";
  EXPECT_TRUE(life.unshown());

  // Before the configure nothing reaches the root; the picture waits, drawn.
  ASSERT_EQ(life.StartCommit(true), Begin::kKeep);
  // Before the first configure there is no place to take, and the root's RootAsks report
  // configured as false.
  EXPECT_FALSE(life.TakePlace());
  EXPECT_TRUE(life.TakeContent()) << "the first picture";
  EXPECT_FALSE(life.FinishCommit(false, true, true, Keys::kOnDemand).configured);

  // Only the first configure wants a commit and returns true; the surface counts as unshown until
  // the commit that follows.
  EXPECT_FALSE(life.wants_commit());
  EXPECT_TRUE(life.Configured()) << "the first configure shows the root";
  EXPECT_TRUE(life.wants_commit());
  EXPECT_TRUE(life.unshown());
  // That commit shows the root and gives up exclusive keys for on-demand ones.
  LayerLife::RootAsks first = CommitNothing(life, Keys::kOnDemand);
  EXPECT_TRUE(first.commit) << "the root with its pixel";
  EXPECT_EQ(first.keys, Keys::kOnDemand);
  EXPECT_FALSE(life.unshown());
  EXPECT_FALSE(life.wants_commit());

  // A later configure neither wants a commit nor asks anything of the root; nullopt keys mean no
  // change.
  EXPECT_FALSE(life.Configured()) << "a later configure is answered at once";
  LayerLife::RootAsks later = CommitNothing(life, Keys::kOnDemand);
  EXPECT_FALSE(later.commit);
  EXPECT_EQ(later.keys, std::nullopt);
}

// Keys stay exclusive until a commit with a buffer, which then asks for what the shell offers:
// kOnDemand, or kNone when on-demand keys are unavailable. Without a buffer, nothing is asked.
TEST(LayerLife, KeepsTheKeyboardExclusiveUntilItHasAPicture) {
  struct Case {
    Keys on_demand;  // the layer shell's, by its version
    bool has_buffer;
    std::optional<Keys> asked;
  };
  const Case cases[] = {
      {Keys::kOnDemand, true, Keys::kOnDemand},
      {Keys::kNone, true, Keys::kNone},  // before version 4
      {Keys::kOnDemand, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("on demand " + std::to_string(static_cast<int>(c.on_demand)) + ", buffer " +
                 std::to_string(c.has_buffer));
    LayerLife life;
    life.Mapped();
    life.Configured();
    EXPECT_EQ(CommitNothing(life, c.on_demand, c.has_buffer).keys, c.asked);
  }
}

// Once closed and unmapped, each commit stays kUnmap until an output change leaves an output to
// show on.
TEST(LayerLife, ClosedItWaitsForAnOutputToComeOrGo) {
  LayerLife life = Shown(Keys::kOnDemand);
  life.Closed();
  EXPECT_TRUE(life.wants_commit());
  ASSERT_EQ(life.StartCommit(true), Begin::kUnmap);
  life.Unmapped();
  EXPECT_FALSE(life.MapAtOnce(true)) << "never at once after a close";
  EXPECT_EQ(life.StartCommit(true), Begin::kUnmap);

  // OutputsChanged with no outputs left neither unmaps now nor maps.
  EXPECT_FALSE(life.OutputsChanged(false, false));
  EXPECT_EQ(life.StartCommit(true), Begin::kUnmap) << "no output to show it on";
  // With an output present, the next commit maps again with exclusive keys, and the picture is
  // taken anew.
  EXPECT_FALSE(life.OutputsChanged(true, false));
  EXPECT_TRUE(life.wants_commit());
  EXPECT_EQ(life.StartCommit(true), Begin::kMap);
  EXPECT_EQ(life.Mapped(), Keys::kExclusive);
  EXPECT_TRUE(life.TakeContent()) << "shown again with its picture";
}

// Only a mapped surface whose screen went while outputs remain is unmapped at once and mapped on
// the next commit. Unmapped with outputs left, it maps; with none left, it unmaps.
TEST(LayerLife, AnOutputThatWentTakesItsSurfacesAtOnce) {
  struct Case {
    bool mapped, outputs_left, screen_went, unmap_now;
    Begin next;
  };
  const Case cases[] = {
      {true, true, true, true, Begin::kKeep},  // then shown where the compositor chooses
      {true, true, false, false, Begin::kKeep},  {false, true, true, false, Begin::kMap},
      {true, false, true, false, Begin::kUnmap}, {true, false, false, false, Begin::kUnmap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mapped ? "mapped" : "unmapped") +
                 (c.outputs_left ? ", outputs left" : ", none left") +
                 (c.screen_went ? ", its screen went" : ""));
    LayerLife life;
    if (c.mapped) life.Mapped();
    const bool unmap_now = life.OutputsChanged(c.outputs_left, c.screen_went);
    EXPECT_EQ(unmap_now, c.unmap_now);
    if (unmap_now) life.Unmapped();
    EXPECT_EQ(life.StartCommit(true), unmap_now ? Begin::kMap : c.next);
  }
}

// sway 1.7 gives a surface that takes the keyboard on demand the keyboard straight back after
// it went to a window; the surface declines it, and asks for it again on a press.
TEST(LayerLife, TheKeyboardGivenBackWithThePointerElsewhereIsDeclined) {
  struct Case {
    const char* what;
    Keys on_demand;
    bool left, pointer_here;
    bool focus;
    std::optional<Keys> asked;
  };
  // Only the keyboard given back while the pointer is elsewhere is declined, by asking for kNone.
  // With the pointer on it, on first entry, or when on-demand keys are unavailable, it keeps focus
  // and asks nothing.
  const Case cases[] = {
      {"given back, the pointer elsewhere", Keys::kOnDemand, true, false, false, Keys::kNone},
      {"given back, the pointer on it", Keys::kOnDemand, true, true, true, std::nullopt},
      {"given first", Keys::kOnDemand, false, false, true, std::nullopt},
      {"given back, asking for none", Keys::kNone, true, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerLife life = Shown(c.on_demand);
    if (c.left) life.KeyboardLeft();
    EXPECT_EQ(life.KeyboardEntered(c.pointer_here), c.focus);
    EXPECT_EQ(life.wants_commit(), c.asked.has_value());
    EXPECT_EQ(CommitNothing(life, c.on_demand).keys, c.asked);
    // Entered once more: it left no more since.
    EXPECT_TRUE(life.KeyboardEntered(false));
  }
}

// A press asks for kOnDemand only after a decline has set kNone; otherwise it asks nothing and
// wants no commit.
TEST(LayerLife, APressAsksForTheKeyboardOnlyWhenItAsksForNone) {
  enum class Before { kDeclined, kOnDemand, kExclusive };
  struct Case {
    const char* what;
    Keys on_demand;
    Before before;
    std::optional<Keys> asked;
  };
  const Case cases[] = {
      {"after declining it", Keys::kOnDemand, Before::kDeclined, Keys::kOnDemand},
      {"taking it on demand", Keys::kOnDemand, Before::kOnDemand, std::nullopt},
      {"holding it until its first picture", Keys::kOnDemand, Before::kExclusive, std::nullopt},
      {"before version 4", Keys::kNone, Before::kOnDemand, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerLife life;
    // No buffer in the commit, so keys stay exclusive.
    if (c.before == Before::kExclusive) {
      life.Mapped();
      life.Configured();
      CommitNothing(life, c.on_demand, false);
    } else {
      life = Shown(c.on_demand);
    }
    // A decline is made by leaving, entering with the pointer elsewhere, and a commit that applies
    // kNone.
    if (c.before == Before::kDeclined) {
      life.KeyboardLeft();
      life.KeyboardEntered(false);
      CommitNothing(life, c.on_demand);
    }
    life.Pressed(c.on_demand);
    EXPECT_EQ(life.wants_commit(), c.asked.has_value());
    // No buffer in the exclusive case, so a first picture cannot change the keys there.
    EXPECT_EQ(CommitNothing(life, c.on_demand, c.before != Before::kExclusive).keys, c.asked);
  }
}

TEST(LayerLife, MovesAndPicturesAreSentOnceWithTheRootsCommit) {
  LayerLife life = Shown(Keys::kOnDemand);
  // Moved wants no commit. TakePlace is true once, TakeContent is false with nothing redrawn, and
  // FinishCommit with the place taken commits the root.
  life.Moved();
  EXPECT_FALSE(life.wants_commit()) << "the program's changes go with its next wait anyway";
  ASSERT_EQ(life.StartCommit(true), Begin::kKeep);
  EXPECT_TRUE(life.TakePlace());
  EXPECT_FALSE(life.TakePlace());
  EXPECT_FALSE(life.TakeContent());
  EXPECT_TRUE(life.FinishCommit(true, false, true, Keys::kOnDemand).commit);

  // ScreenChanged wants a commit, and its place is taken on that commit.
  life.ScreenChanged();
  EXPECT_TRUE(life.wants_commit()) << "the compositor's news, sent before the next sleep";
  ASSERT_EQ(life.StartCommit(true), Begin::kKeep);
  EXPECT_TRUE(life.TakePlace());

  life.Redrawn();
  // StartCommit(false) unmaps. Unlike after Closed, MapAtOnce is true again, and the picture is
  // taken anew once remapped.
  ASSERT_EQ(life.StartCommit(false), Begin::kUnmap) << "hidden";
  life.Unmapped();
  EXPECT_TRUE(life.MapAtOnce(true));
  life.Mapped();
  EXPECT_TRUE(life.TakeContent());
}

}  // namespace
}  // namespace stripband::testing
