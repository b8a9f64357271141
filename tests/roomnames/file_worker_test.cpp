// The reader's worker thread: jobs run there, one at a time, while the caller
// waits and keeps calling its wait; what a job throws comes back.
#include "roomnames/file_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using marrowick::FileWorker;

TEST(FileWorkerTest, JobRunsOnItsThreadWhileTheCallerWaits) {
  FileWorker worker;
  ASSERT_TRUE(worker.HasThread());
  std::thread::id ran_on;
  int waits = 0;
  const std::thread::id caller = std::this_thread::get_id();
  worker.Run(
      [&] {
        ran_on = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * FileWorker::kWaitMs));
      },
      [&] {
        ++waits;
        EXPECT_EQ(std::this_thread::get_id(), caller);
      });
  EXPECT_NE(ran_on, caller);
  // A wait every kWaitMs; a loaded machine may take fewer, never none.
  EXPECT_GE(waits, 3);
  EXPECT_LE(waits, 11);
}

TEST(FileWorkerTest, WhatTheJobThrowsIsThrownToTheCaller) {
  FileWorker worker;
  EXPECT_THROW(worker.Run([] { throw std::runtime_error("no"); }, {}), std::runtime_error);
  int ran = 0;
  worker.Run([&] { ++ran; }, {});  // and the worker carries on
  EXPECT_EQ(ran, 1);
}

TEST(FileWorkerTest, RunFromInsideAWaitRunsAtOnceOnTheCallersThread) {
  FileWorker worker;
  bool nested_ran = false;
  bool nested_here = false;
  const std::thread::id caller = std::this_thread::get_id();
  worker.Run(
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(5 * FileWorker::kWaitMs)); },
      [&] {
        if (!nested_ran) {
          worker.Run([&] { nested_here = std::this_thread::get_id() == caller; }, {});
          nested_ran = true;
        }
      });
  EXPECT_TRUE(nested_ran);
  EXPECT_TRUE(nested_here);
}

// A wait that throws (a window's event that failed) ends the Run once the job
// is done with what it was given.
TEST(FileWorkerTest, WaitThatThrowsEndsTheRunAfterTheJob) {
  FileWorker worker;
  bool finished = false;
  EXPECT_THROW(
      worker.Run(
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * FileWorker::kWaitMs));
            finished = true;
          },
          [] { throw std::runtime_error("wait"); }),
      std::runtime_error);
  EXPECT_TRUE(finished);
}

}  // namespace
