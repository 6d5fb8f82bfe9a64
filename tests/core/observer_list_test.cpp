/*
 * Checks that ObserverList calls its joined callbacks in join order on every Notify and drops
 * empty callbacks at Join. It also checks that a callback joined while Notify runs is first called
 * on the following Notify.
 */
#include "core/observer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

TEST(ObserverList, EveryObserverHearsEachEventInTheOrderItJoined) {
  ObserverList<std::vector<std::string>&> list;
  list.Join([](std::vector<std::string>& heard) { heard.push_back("first"); });
  // An empty std::function is not kept, so size() counts only the two lambdas.
  list.Join({});  // nothing to call: not kept
  list.Join([](std::vector<std::string>& heard) { heard.push_back("second"); });
  EXPECT_EQ(list.size(), 2u);
  std::vector<std::string> heard;
  list.Notify(heard);
  list.Notify(heard);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "first", "second"}));
}

TEST(ObserverList, AnObserverJoiningDuringAnEventHearsTheNextOne) {
  ObserverList<> list;
  int late = 0;
  list.Join([&] {
    // The size check makes the first observer join only once; the new one is not called in the
    // Notify that added it.
    if (list.size() == 1) list.Join([&] { ++late; });
  });
  list.Notify();
  EXPECT_EQ(late, 0);
  list.Notify();
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace korvan
