#include "app/interaction.h"

namespace brindle {

void RecordingInteraction::message(const std::string& text, const std::string& caption,
                                   MessageIcon icon) {
    events_.push_back({Kind::Message, text, caption, icon, 0});
}

bool RecordingInteraction::askYesNo(const std::string& text, const std::string& caption,
                                    MessageIcon icon) {
    const bool answer = nextAnswer();
    events_.push_back({Kind::YesNo, text, caption, icon, answer ? 1 : 0});
    return answer;
}

bool RecordingInteraction::askOkCancel(const std::string& text, const std::string& caption,
                                       MessageIcon icon) {
    const bool answer = nextAnswer();
    events_.push_back({Kind::OkCancel, text, caption, icon, answer ? 1 : 0});
    return answer;
}

Answer RecordingInteraction::askYesNoCancel(const std::string& text, const std::string& caption,
                                            MessageIcon icon) {
    Answer answer = defaultThreeWayAnswer;
    if (!threeWayAnswers_.empty()) {
        answer = threeWayAnswers_.front();
        threeWayAnswers_.pop_front();
    }
    events_.push_back({Kind::YesNoCancel, text, caption, icon, static_cast<int>(answer)});
    return answer;
}

void RecordingInteraction::setStatusText(const std::string& text) {
    events_.push_back({Kind::Status, text, {}, MessageIcon::None, 0});
}

void RecordingInteraction::beginProgress(const std::string& caption, int maximum) {
    events_.push_back({Kind::ProgressBegin, {}, caption, MessageIcon::None, maximum});
}

void RecordingInteraction::setProgress(int value) {
    events_.push_back({Kind::Progress, {}, {}, MessageIcon::None, value});
}

void RecordingInteraction::endProgress() {
    events_.push_back({Kind::ProgressEnd, {}, {}, MessageIcon::None, 0});
}

void RecordingInteraction::setWaitCursor(bool on) {
    waitDepth_ += on ? 1 : -1;
    events_.push_back({on ? Kind::WaitCursorOn : Kind::WaitCursorOff, {}, {},
                       MessageIcon::None, 0});
}

std::vector<RecordingInteraction::Event> RecordingInteraction::messages() const {
    std::vector<Event> out;
    for (const Event& e : events_) {
        if (e.kind == Kind::Message) out.push_back(e);
    }
    return out;
}

bool RecordingInteraction::nextAnswer() {
    if (answers_.empty()) return defaultAnswer;
    const bool a = answers_.front();
    answers_.pop_front();
    return a;
}

}  // namespace brindle
