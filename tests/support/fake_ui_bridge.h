// A UI bridge that records every message box and answers with a set button code; the window's
// other services do nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "message_boxes.h"
#include "ui_bridge.h"

struct SHOWN_BOX {
    std::string Text;
    std::string Caption;
    unsigned Flags = 0;
};

class TFakeUiBridge : public TNoUiBridge {
public:
    explicit TFakeUiBridge(int answer = IDOK)
        : answer_(answer)
    {
    }

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        std::lock_guard guard(lock_);
        shown_.push_back({ text, caption, flags });
        return answer_;
    }

    std::vector<SHOWN_BOX> Shown() const
    {
        std::lock_guard guard(lock_);
        return shown_;
    }

private:
    mutable std::mutex lock_; // guards shown_; boxes come from worker threads
    std::vector<SHOWN_BOX> shown_;
    const int answer_;
};
