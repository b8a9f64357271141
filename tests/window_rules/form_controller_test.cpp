// The form's controller, as both windows take it: where a file named on the
// command line or dropped goes, and when it is read.
#include "window_rules/form_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Drives the form's controller call by call over one fake that is both its view and its path box,
// then checks the path left in the box and the log of what the controller asked for. The log keeps
// the order of the requests and is compared whole, so an unexpected timer or read fails a test
// just as a missing one does. Until TakeFiles is called, a dropped file leaves the path as it was.
class FakeForm final : public marrowick::FormView, public marrowick::PathBox {
 public:
  std::string Path() const override { return path; }
  void SetPath(std::string_view text) override { path = text; }
  void PostRead() override { said.emplace_back("read"); }
  void StartTimer(int ms) override { said.push_back("timer " + std::to_string(ms)); }
  void Announce(std::string_view notice) override { said.emplace_back(notice); }

  std::string path = "initial";
  std::vector<std::string> said;
};

using Said = std::vector<std::string>;

TEST(FormControllerTest, FileOfTheCommandLineIsShownAndReadOnceTheFormIsActiveAndPlaced) {
  FakeForm form;
  marrowick::FormController controller(form);
  controller.TakeFiles(form, std::string("/rooms/a.srb"));
  EXPECT_EQ(form.path, "/rooms/a.srb");
  controller.OnShown(true);
  controller.OnActivated(false);
  controller.OnActivated(false);
  EXPECT_EQ(form.said, (Said{"timer 3000", "timer 500"})) << "read before it was placed";
  controller.OnActivated(true);
  controller.OnTimer();
  controller.OnActivated(true);
  EXPECT_EQ(form.said, (Said{"timer 3000", "timer 500", "read"})) << "read once only";
}

TEST(FormControllerTest, WithoutAFileNothingIsReadAtStart) {
  FakeForm form;
  marrowick::FormController controller(form);
  controller.TakeFiles(form, std::nullopt);
  controller.OnShown(false);
  controller.OnActivated(true);
  controller.OnTimer();
  EXPECT_EQ(form.path, "initial");
  EXPECT_TRUE(form.said.empty());
}

TEST(FormControllerTest, DroppedFileGoesIntoThePathBoxAndIsRead) {
  FakeForm form;
  marrowick::FormController controller(form);
  controller.OnFileDropped("/dropped.srb");
  EXPECT_EQ(form.path, "initial") << "a drop before the form takes files";
  controller.TakeFiles(form, std::nullopt);
  controller.OnFileDropped("/dropped.srb");
  EXPECT_EQ(form.path, "/dropped.srb");
  // One read for two drops: the log is not cleared in between, so this also shows that the drop
  // before TakeFiles asked for no read.
  EXPECT_EQ(form.said, Said{"read"});
}

}  // namespace
