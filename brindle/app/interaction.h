#pragma once
// How a road (an export, an import, a download, a print job) talks to the
// user: message boxes, questions, progress, status text and the wait cursor.
// The program shows them with Qt; tests record them and check the exact texts.
// Texts are the system's byte strings (Windows-1252).

#include <deque>
#include <string>
#include <vector>

namespace brindle {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class Answer { Yes, No, Cancel };

class Interaction {
public:
    virtual ~Interaction() = default;

    virtual void message(const std::string& text, const std::string& caption,
                         MessageIcon icon) = 0;
    // A message naming a file: "%1" in `text` stands for `fileName`, the
    // system's bytes of a path, which is shown as the system spells file
    // names (UTF-8), not as Windows-1252. By default the name is converted
    // to Windows-1252 ('?' for what it cannot hold) and shown by message().
    virtual void fileMessage(const std::string& text, const std::string& fileName,
                             const std::string& caption, MessageIcon icon);
    // true for Yes, false for No.
    virtual bool askYesNo(const std::string& text, const std::string& caption,
                          MessageIcon icon) = 0;
    // true for OK, false for Cancel.
    virtual bool askOkCancel(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
    virtual Answer askYesNoCancel(const std::string& text, const std::string& caption,
                                  MessageIcon icon) = 0;

    virtual void setStatusText(const std::string& text) = 0;
    // Pane 1 of the main window's status bar: "Scanner selected : %s" with
    // the display name of `model`, in the interface language, until another
    // model is shown there.
    virtual void setSelectedScanner(int model) = 0;

    // A determinate progress indication: begin, any number of updates, end.
    virtual void beginProgress(const std::string& caption, int maximum) = 0;
    virtual void setProgress(int value) = 0;
    virtual void endProgress() = 0;

    virtual void setWaitCursor(bool on) = 0;
};

// `text` with its first "%1" replaced by `name`.
std::string withFileName(const std::string& text, const std::string& name);

// A file name (the system's bytes, UTF-8) as message text: in Windows-1252,
// '?' for what it cannot hold.
std::string fileNameText(const std::string& fileName);

// Shows the wait cursor for the lifetime of the object.
class WaitCursor {
public:
    explicit WaitCursor(Interaction& ui) : ui_(ui) { ui_.setWaitCursor(true); }
    ~WaitCursor() { ui_.setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    Interaction& ui_;
};

// Records every call in order; questions take their answers from a queue
// (and, when it is empty, from defaultAnswer).
class RecordingInteraction final : public Interaction {
public:
    enum class Kind {
        Message,
        YesNo,
        OkCancel,
        YesNoCancel,
        Status,
        SelectedScanner,
        ProgressBegin,
        Progress,
        ProgressEnd,
        WaitCursorOn,
        WaitCursorOff
    };
    struct Event {
        Kind kind;
        std::string text;
        std::string caption;
        MessageIcon icon = MessageIcon::None;
        int value = 0;
        std::string file{};  // of fileMessage: the name's bytes; the text keeps its "%1"
        bool operator==(const Event&) const = default;
    };

    void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void fileMessage(const std::string& text, const std::string& fileName,
                     const std::string& caption, MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool askOkCancel(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    // Records the question with value = the Answer given.
    Answer askYesNoCancel(const std::string& text, const std::string& caption,
                          MessageIcon icon) override;
    void setStatusText(const std::string& text) override;
    // Records the model as the value.
    void setSelectedScanner(int model) override;
    void beginProgress(const std::string& caption, int maximum) override;
    void setProgress(int value) override;
    void endProgress() override;
    void setWaitCursor(bool on) override;

    void queueAnswer(bool answer) { answers_.push_back(answer); }
    bool defaultAnswer = true;
    // Answers of askYesNoCancel, kept apart from the two-way answers.
    void queueAnswer(Answer answer) { threeWayAnswers_.push_back(answer); }
    Answer defaultThreeWayAnswer = Answer::Yes;

    const std::vector<Event>& events() const { return events_; }
    // Only the message boxes, in order.
    std::vector<Event> messages() const;
    bool waitCursorShown() const { return waitDepth_ > 0; }
    void clear() { events_.clear(); }

private:
    bool nextAnswer();

    std::vector<Event> events_;
    std::deque<bool> answers_;
    std::deque<Answer> threeWayAnswers_;
    int waitDepth_ = 0;
};

}  // namespace brindle
