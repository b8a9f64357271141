// A window manager's ping, as a test sees it: an event posted to the window's
// thread now and then from another thread, and how long the longest one
// waited to be taken.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <thread>

namespace testing_support {

inline constexpr qint64 kPingEveryMs = 20;

// Posts an event to the window's thread every kPingEveryMs and keeps the
// longest wait for one to be taken, as a window manager's ping would wait.
class Pinger : public QObject {
 public:
  Pinger() {
    thread_ = std::thread([this] {
      while (!stop_) {
        QCoreApplication::postEvent(this, new Ping(std::chrono::steady_clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(kPingEveryMs));
      }
    });
  }
  ~Pinger() override {
    stop_ = true;
    thread_.join();
    QCoreApplication::removePostedEvents(this);
  }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  qint64 LongestWaitMs() const { return longest_ms_; }
  // When the longest wait ended, in ms after `start`.
  qint64 LongestEndedMs(std::chrono::steady_clock::time_point start) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_at_ - start).count();
  }
  // The oldest ping not yet taken counts too.
  void TakePending() { QCoreApplication::sendPostedEvents(this); }

  bool event(QEvent* event) override {
    if (event->type() != Ping::kType) {
      return QObject::event(event);
    }
    const auto waited = std::chrono::steady_clock::now() - static_cast<Ping*>(event)->sent;
    const qint64 waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    if (waited_ms > longest_ms_) {
      longest_ms_ = waited_ms;
      longest_at_ = std::chrono::steady_clock::now();
    }
    return true;
  }

 private:
  struct Ping : QEvent {
    static constexpr auto kType = static_cast<QEvent::Type>(QEvent::User + 17);
    explicit Ping(std::chrono::steady_clock::time_point at) : QEvent(kType), sent(at) {}
    std::chrono::steady_clock::time_point sent;
  };

  std::thread thread_;
  std::atomic<bool> stop_ = false;
  qint64 longest_ms_ = 0;
  std::chrono::steady_clock::time_point longest_at_;
};

}  // namespace testing_support
