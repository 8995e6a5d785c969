/*
 * Implements the default file-name message of Interaction and the recording interaction that tests
 * use. A real fileMessage converts the file name from the system's encoding to Windows-1252, puts
 * it in place of "%1" and shows the result with message(). The recording version stores every call
 * as an Event in call order. It answers questions from two queues, one for two-way and one for
 * three-way answers, and counts the nesting of the wait cursor.
 */
#include "app/interaction.h"

#include <QFile>

#include "res/cp1252.h"

namespace brindle {

// Only the first "%1" is replaced, and the name is inserted as it is, so a "%1" inside the name
// stays literal. For example, "Cannot read %1." with "a.ini" gives "Cannot read a.ini."; a text
// without "%1" comes back unchanged.
std::string withFileName(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("%1");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + name + text.substr(at + 2);
}

std::string fileNameText(const std::string& fileName) {
    // The bytes are first decoded as a file name into UTF-16, then turned into Windows-1252. This
    // is done before substitution, so the message text's own bytes are never re-encoded.
    const QString name = QFile::decodeName(QByteArray::fromStdString(fileName));
    const std::u16string_view utf16(reinterpret_cast<const char16_t*>(name.utf16()),
                                    static_cast<std::size_t>(name.size()));
    return utf16ToCp1252(utf16);
}

void Interaction::fileMessage(const std::string& text, const std::string& fileName,
                              const std::string& caption, MessageIcon icon) {
    message(withFileName(text, fileNameText(fileName)), caption, icon);
}

void RecordingInteraction::fileMessage(const std::string& text, const std::string& fileName,
                                       const std::string& caption, MessageIcon icon) {
    // The text is recorded with its "%1" intact and the raw name bytes in `file`. message() is not
    // called, but messages() still lists the event because its kind is Message.
    events_.push_back({Kind::Message, text, caption, icon, 0, fileName});
}

void RecordingInteraction::message(const std::string& text, const std::string& caption,
                                   MessageIcon icon) {
    events_.push_back({Kind::Message, text, caption, icon, 0});
}

bool RecordingInteraction::askYesNo(const std::string& text, const std::string& caption,
                                    MessageIcon icon) {
    // askYesNo and askOkCancel take answers from the same queue, so queued answers are used in the
    // order the questions come, whatever their kind.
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
    // The value recorded is the enum's position: Yes 0, No 1, Cancel 2.
    events_.push_back({Kind::YesNoCancel, text, caption, icon, static_cast<int>(answer)});
    return answer;
}

void RecordingInteraction::setStatusText(const std::string& text) {
    events_.push_back({Kind::Status, text, {}, MessageIcon::None, 0});
}

void RecordingInteraction::setSelectedScanner(int model) {
    events_.push_back({Kind::SelectedScanner, {}, {}, MessageIcon::None, model});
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
    // This is a depth count rather than a flag, so nested WaitCursor objects balance. An extra
    // "off" call can drive it below zero, and waitCursorShown then stays false until enough "on"
    // calls catch up.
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
