// The pipeline's window bounds the writes in flight at both ends: a window of 1 offers no
// pipeline at all, so the loader writes record by record; a full window refuses one write more
// until the oldest is collected.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scalelink/result_codes.h"
#include "scalelink/tvelksm.h"
#include "scalelink/velksm_pipeline.h"
#include "testing/e2e/simulator_process.h"

namespace velk {
namespace {

// A link to the simulator, connected with the pipeline window `window`.
class WindowedLink {
 public:
  WindowedLink(const SimulatorProcess& sim, int32_t window) {
    link_->set_Port(sim.port());
    link_->set_Window(window);
    link_->set_IPAddress(u"127.0.0.1");
    connected_ = link_->set_Connected(kOleTrue);
  }
  ~WindowedLink() { link_->Release(); }
  WindowedLink(const WindowedLink&) = delete;
  WindowedLink& operator=(const WindowedLink&) = delete;

  HRESULT connected() const { return connected_; }
  TVelkSM& link() { return *link_; }
  // Null when the link offers none.
  ITVelkSMPipeline* Pipeline() {
    void* pipeline = nullptr;
    link_->QueryInterface(IID_ITVelkSMPipeline, &pipeline);
    return static_cast<ITVelkSMPipeline*>(pipeline);
  }

 private:
  TVelkSM* link_ = new TVelkSM();
  HRESULT connected_ = kEUnexpected;
};

class TVelkSMWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    error = SimulatorProcess::Start({}, &sim_).Message();
    ASSERT_NE(sim_, nullptr) << error;
  }

  std::unique_ptr<SimulatorProcess> sim_;
};

TEST_F(TVelkSMWindowTest, APipelineIsOfferedFromAWindowOfTwo) {
  for (const int32_t window : {1, 2, 1024}) {
    SCOPED_TRACE(window);
    WindowedLink windowed(*sim_, window);
    ASSERT_EQ(windowed.connected(), kSOk);
    ITVelkSMPipeline* pipeline = windowed.Pipeline();
    if (window == 1) {
      EXPECT_EQ(pipeline, nullptr);
      continue;
    }
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->Window(), window);
  }
}

TEST_F(TVelkSMWindowTest, AFullWindowRefusesOneWriteMoreUntilTheOldestIsCollected) {
  for (const int32_t window : {2, 5}) {
    SCOPED_TRACE(window);
    WindowedLink windowed(*sim_, window);
    ASSERT_EQ(windowed.connected(), kSOk);
    ITVelkSMPipeline* pipeline = windowed.Pipeline();
    ASSERT_NE(pipeline, nullptr);
    int32_t result = 99;
    for (int32_t plu = 1; plu <= window; ++plu) {
      EXPECT_EQ(pipeline->SendWritePLU(plu, &result), kSOk) << plu;
    }
    const int32_t refused = window + 1;
    EXPECT_EQ(pipeline->SendWritePLU(refused, &result), kEUnexpected);
    EXPECT_EQ(result, kResultProtocolError);

    int32_t number = 0;
    ASSERT_EQ(pipeline->CollectWrite(&number, &result), kSOk);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(pipeline->SendWritePLU(refused + 1, &result), kSOk) << "room for one again";
    EXPECT_EQ(pipeline->SendWritePLU(refused + 2, &result), kEUnexpected);
    for (int32_t plu = 2; plu <= window; ++plu) {
      ASSERT_EQ(pipeline->CollectWrite(&number, &result), kSOk);
      EXPECT_EQ(number, plu);
    }
    ASSERT_EQ(pipeline->CollectWrite(&number, &result), kSOk);
    EXPECT_EQ(number, refused + 1);
    EXPECT_EQ(pipeline->CollectWrite(&number, &result), kEUnexpected) << "nothing in flight";

    // The writes refused never reached the scale.
    for (const int32_t plu : {refused, refused + 2}) {
      EXPECT_EQ(windowed.link().ReadPLU(plu, kOleFalse, &result), kSOk);
      EXPECT_EQ(result, kResultNoSuchRecord) << plu;
    }
  }
}

}  // namespace
}  // namespace velk
