/*
 * Checks that RecordingInteraction logs each wait cursor, message and question as an event in call
 * order, and that questions take queued answers before falling back.
 */
#include "app/interaction.h"

#include <gtest/gtest.h>

using namespace brindle;
using Kind = RecordingInteraction::Kind;

TEST(RecordingInteraction, RecordsMessagesAndQueuedAnswersInOrder) {
    RecordingInteraction ui;
    // A two-way question with no queued answer returns this, so askOkCancel below gets false once
    // askYesNo has taken the queued true.
    ui.defaultAnswer = false;
    ui.queueAnswer(true);
    {
        WaitCursor wait(ui);
        EXPECT_TRUE(ui.waitCursorShown());
        ui.message("Device not ready.", "Data Export", MessageIcon::Error);
    }
    EXPECT_FALSE(ui.waitCursorShown());
    EXPECT_TRUE(ui.askYesNo("Export to HID Device?", "Fennick", MessageIcon::Question));
    EXPECT_FALSE(ui.askOkCancel("Again?", "Fennick", MessageIcon::Question));

    // Five events: cursor on, the message, cursor off, then the two questions.
    ASSERT_EQ(ui.events().size(), 5u);
    EXPECT_EQ(ui.events()[0].kind, Kind::WaitCursorOn);
    EXPECT_EQ(ui.events()[2].kind, Kind::WaitCursorOff);
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Device not ready.");
    EXPECT_EQ(messages[0].caption, "Data Export");
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
}

TEST(RecordingInteraction, ThreeWayQuestionsTakeTheirOwnAnswers) {
    RecordingInteraction ui;
    ui.queueAnswer(Answer::Cancel);
    // This is queued after Cancel, yet askYesNo still gets it, so each kind of question takes its
    // own answers.
    ui.queueAnswer(true);
    EXPECT_EQ(ui.askYesNoCancel("Save changes to Sample1?", "Fennick", MessageIcon::Question),
              Answer::Cancel);
    EXPECT_TRUE(ui.askYesNo("Import from Device?", "Fennick", MessageIcon::Question));
    // No three-way answer is left here, and the call gives Yes.
    EXPECT_EQ(ui.askYesNoCancel("Again?", "Fennick", MessageIcon::Question), Answer::Yes);
    ASSERT_EQ(ui.events().size(), 3u);
    EXPECT_EQ(ui.events()[0].kind, Kind::YesNoCancel);
    // The event's value holds the answer as its int.
    EXPECT_EQ(ui.events()[0].value, static_cast<int>(Answer::Cancel));
}
