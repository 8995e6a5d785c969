/*
 * Builds the fixed page tables of the generic setup sheet and picks, per model, which of them a
 * sheet shows. Each page function fills a Group, which stamps every control it adds with the
 * group's record and enabling flag, then hands the controls to page(), which wraps them in a
 * one-section PageSpec. Per-model differences are layered onto each ControlSpec through its
 * override lists and chained setters, and inBlocks adds the byte the control has in each of the
 * three block layouts. pagesTable builds every page once, on first use, and setupSheetPages
 * returns pointers into it in tab order, so those pointers stay valid for the program's life.
 */
#include "pages/setup_pages.h"

#include <string>

#include "res/ids.h"

namespace brindle::pages {
namespace {

using namespace model_sets;
using R = RecordId;

// The default items of the two-state combos; itemsOn replaces them on the models that offer more,
// as the function-key combo does.
const ItemList kDisableEnable{"Disable", "Enable"};
// Used twice: it selects the page list with the wand page and no rules page in setupSheetPages,
// and it is part of the set on which the stand-mode combo is enabled.
const ModelSet kCommandLineModels = mr(0, 9) | m(11) | m(12);
// The models that keep these settings in their model block: their pages
// count every group flag as set.
const ModelSet kBlockModels = ModelSet::of({17, 19, 25});
// Shared by the beep-duration combos: the first block layout reads them through BeepDuration,
// model 25 through BeepDuration0.
const ItemList kTenths{"0.1 sec.", "0.2 sec.", "0.3 sec.", "0.4 sec.", "0.5 sec.",
                       "0.6 sec.", "0.7 sec.", "0.8 sec.", "0.9 sec."};

// The same byte of the three blocks (Lumivo, Zentro, Moltena); -1: none.
ControlSpec& inBlocks(ControlSpec& c, int lumivo, int zentro, int moltena,
                      ByteCodec codec = ByteCodec::Raw) {
    // A negative index adds no block entry, so a control can live in only some of the three
    // layouts; rs232BlockDelay, for example, passes -1, 33, -1 and is stored only for model 19.
    if (lumivo >= 0)
        c.inBlock(17, lumivo, codec);
    if (zentro >= 0)
        c.inBlock(19, zentro, codec);
    if (moltena >= 0)
        c.inBlock(25, moltena, codec);
    // Returning the control lets a caller chain one more inBlock for a block whose byte needs
    // another codec, as the keyboard layout, caps lock and beeper combos do for model 25.
    return c;
}

// The controls of one settings group, enabled by its group flag.
class Group {
public:
    // The flag field is looked up once; every control added later copies it.
    explicit Group(R record, const char* flagName)
        : record_(record), flag_(field(record, flagName)) {}

    // Looks a field up in this group's record; a field of another record needs field() with that
    // record, as the stand-mode combo does for upgradeMode.
    FieldRef f(std::string_view name) const { return field(record_, name); }

    // Every control starts enabled by the group flag everywhere except on the block models;
    // callers widen or replace flagOn afterwards, as the keyboard and string pages do.
    ControlSpec& add(int id, ControlKind kind, PageText label, FieldRef ref) {
        ControlSpec c;
        c.id = id;
        c.kind = kind;
        c.label.base = label;
        c.field.base = ref;
        c.flag = flag_;
        c.flagOn = allModelsExcept(kBlockModels);
        controls_.push_back(std::move(c));
        // The reference points into controls_ and lasts only until the next add, because push_back
        // may reallocate; each page finishes its changes to one control before it adds the next.
        return controls_.back();
    }
    // The group flag itself, enabled and kept only while the interface
    // selection holds one of `interfaces`.
    ControlSpec& groupFlag(PageText label, ByModel<std::vector<std::int32_t>> interfaces = {}) {
        // The flag control edits flag_ itself, so it is first given flag_ as its enabling flag
        // like any other control and then has it cleared, or unticking it would disable the only
        // control that can tick it again.
        ControlSpec& c = add(1084, ControlKind::Check, label, flag_);
        c.flag.reset();
        // The block models keep the flag set; Moltena does not show it.
        c.inBlock(17, -1, ByteCodec::One).inBlock(19, -1, ByteCodec::One);
        // The interface and string pages replace this with allModelsExcept(kBlockModels), hiding
        // their flag on models 17 and 19 as well.
        c.shownOn = allModelsExcept(m(25));
        // With no interface values at all the flag gets no condition. The keyboard flag's base {0,
        // 4} holds while the selection is Keyboard Wedge or auto detection, RS-232's {1, 4} while
        // it is RS-232 or auto detection, and the wand's {2} only for Wand emulation.
        if (!interfaces.base.empty() || !interfaces.overrides.empty())
            c.condition =
                FieldCondition{field(R::Interface, "interfaceSelection"), std::move(interfaces)};
        return c;
    }
    // The items become the base list; itemsOn can override them per model.
    ControlSpec& combo(int id, PageText label, std::string_view name, ItemList items) {
        ControlSpec& c = add(id, ControlKind::Combo, label, f(name));
        c.items.base = std::move(items);
        return c;
    }
    ControlSpec& number(int id, PageText label, std::string_view name) {
        return add(id, ControlKind::Number, label, f(name));
    }
    // The first id names the whole control, so `ids` must not be empty; the ids and labels are
    // given in the same order, one per radio.
    ControlSpec& radios(PageText title, std::string_view name, std::vector<int> ids,
                        ItemList labels) {
        ControlSpec& c = add(ids.front(), ControlKind::Radio, title, f(name));
        c.radioIds = std::move(ids);
        c.items.base = std::move(labels);
        return c;
    }

    // Moves the controls out, leaving the group empty; f() still works afterwards, which the
    // transmission page relies on for fixedOnOk.
    std::vector<ControlSpec> take() { return std::move(controls_); }

private:
    R record_;
    FieldRef flag_;
    std::vector<ControlSpec> controls_;
};

// Every page built here has one section whose first member is left empty; the rules page is the
// only spec made without this helper.
PageSpec page(int dialogId, PageText caption, std::vector<ControlSpec> controls) {
    PageSpec p;
    p.dialogId = dialogId;
    p.caption.base = caption;
    p.sections.push_back(SectionSpec{{}, std::move(controls)});
    return p;
}

// ---- Interface, keyboard, RS-232, wand ----

PageSpec interfacePage() {
    // Names the set whose interface radios read USB HID, HID auto detection and USB COM instead of
    // the base labels.
    const ModelSet hidOnes = mr(13, 26);
    Group g(R::Interface, "interfaceGroupFlag");
    g.groupFlag("&Interface Setting").shownOn = allModelsExcept(kBlockModels);
    ControlSpec& sel =
        g.radios("Interface", "interfaceSelection", {1047, 1048, 1049, 1050, 1051, 1052},
                 {"&Keyboard Wedge", "&RS-232", "&Wand emulation", "&USB",
                  "Keyboard / RS-232 / USB &auto detection", "IBM Interface"});
    // Only the labels change for this set; the positions stay, so a stored selection means the
    // same radio on every model.
    sel.items.overrides.emplace_back(
        hidOnes, ItemList{"&Keyboard Wedge", "&RS-232", "&Wand emulation", "USB HID",
                          "RS-232 / HID &auto detection", "USB COM"});
    // Each rule names a radio by its position: 0 is Keyboard Wedge, 2 Wand emulation, 5 IBM
    // Interface (USB COM on the HID set).
    sel.radioRules = {
        {0, {}, mr(13, 20) | m(24), {}},
        {2, mr(6, 26), m(5), {}},
        {5, mr(0, 12), {}, {}},
    };
    // The choice is written at once, so the other pages follow it, and put
    // back on Cancel.
    sel.writeThrough = true;
    // Byte 23 of model 25's block, named here for the selection, is the byte the keyboard page
    // tests to enable its controls on that model.
    inBlocks(sel, 212, 0, 23);
    g.combo(1044, "Bluetooth Connection:", "bluetoothConnection", {"SPP", "PCHID", "Android/MAC"})
        .enabledOnly(m(23));
    g.combo(1126, "Reconnect:", "bluetoothReconnect",
            {"Off", "10 sec", "20 sec", "30 sec", "40 sec", "50 sec", "60 sec", "70 sec", "80 sec",
             "90 sec", "Alwarys"})
        .enabledOnly(m(23));
    g.combo(1045, "Upgrade:", "upgradeMode", {"Both", "Config", "Firmware", "Off"})
        .enabledOnly(m(23));
    return page(136, "Interface Selection", g.take());
}

// Its group flag uses the interface condition, and its controls are afterwards made to follow
// model 25's interface byte as well.
PageSpec keyboardPage() {
    Group g(R::Keyboard, "keyboardGroupFlag");
    // Base {0, 4}; the HID set also accepts 3 (USB), and the block models get an empty list of
    // their own.
    ByModel<std::vector<std::int32_t>> interfaces{{0, 4},
                                                  {{mr(13, 16), {0, 3, 4}}, {kBlockModels, {}}}};
    g.groupFlag("&Keyboard Setting", interfaces);
    ControlSpec& type =
        g.radios("Keyboard type", "keyboardType", {1047, 1048, 1049, 1050, 1051, 1052, 1053},
                 {"IBM AT,PS/2", "IBM PS/2 25,30", "IBM PS/2 55", "IBM XT", "IBM 5550",
                  "Macintosh ADB", "NEC 9801"});
    // Positions 1 to 6 get the same rule, kAllModels in its third slot; position 0, IBM AT,PS/2,
    // gets none.
    for (int i = 1; i <= 6; ++i)
        type.radioRules.push_back({i, {}, kAllModels, {}});
    // The block models have no keyboard type.
    type.enabledOn = allModelsExcept(kBlockModels);
    ControlSpec& layout = g.radios(
        "Keyboard layout", "keyboardLayout",
        {1054, 1055, 1056, 1104, 1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067},
        {"USA", "Belgium", "Danish", "France", "Germany", "Italian", "Portuquese", "Spanish",
         "Swedish", "Switzerland", "UK", "Latin American", "Japanese", "BIG 5", "UTF-8"});
    // Positions 13 and 14 are BIG 5 and UTF-8.
    layout.radioRules = {{13, {}, allModelsExcept(kBlockModels), {}},
                         {14, {}, allModelsExcept(kBlockModels), {}}};
    // Models 17 and 19 keep the layout as BCD at bytes 213 and 24; model 25 keeps it raw at byte
    // 24.
    inBlocks(layout, 213, 24, -1, ByteCodec::Bcd).inBlock(25, 24);
    inBlocks(g.radios("Numeric key", "numericKey", {1076, 1077, 1081},
                      {"Alphabetic key", "Numeric keypad", "Alt+Keypad"}),
             217, 28, 28);
    g.combo(1126, "Keyboard &speed", "keyboardSpeed", {"0", "1", "2", "3", "4", "5", "6", "7", "8"})
        .enabledOnly(allModelsExcept(mr(13, 25)));
    inBlocks(g.combo(1046, "&Function key", "functionKey", kDisableEnable)
                 .itemsOn(mr(21, 23) | m(26) | m(17) | m(25), {"Disable", "Enable", "ASCII"}),
             216, 27, 27);
    // Models 6-9 store the caps-lock choice inverted.
    ControlSpec& caps = g.combo(1109, "&Caps lock", "capsLock", {"ON", "OFF"});
    // The base map is left as it is; only this set gets the reversed {1, 0}.
    caps.valueMap.overrides.emplace_back(mr(6, 9), std::vector<std::int32_t>{1, 0});
    // Moltena keeps the caps-lock byte inverted.
    inBlocks(caps, 215, 26, -1).inBlock(25, 26, ByteCodec::Inverted);
    g.combo(1127, "&Power-on simulation", "powerOnSimulation", kDisableEnable)
        .enabledOnly(allModelsExcept(mr(13, 25)));
    const ModelSet delays = allModelsExcept(mr(13, 17) | m(19) | mr(21, 23) | m(25));
    g.number(1100, "&Inter-character     delay ( msec )", "keyboardInterCharDelay")
        .enabledOnly(delays);
    g.number(1101, "&Block tranmission delay ( 10 msec)", "keyboardBlockDelay").enabledOnly(delays);
    // The controls are taken first so that every one of them, not only those from one helper, gets
    // the model-25 flag rule.
    std::vector<ControlSpec> controls = g.take();
    // Moltena enables the keyboard settings while its interface byte chooses
    // USB or auto detection.
    for (ControlSpec& c : controls) {
        // Only the group flag has no flag here, because groupFlag cleared it, so it keeps its own
        // rules.
        if (!c.flag)
            continue;
        c.flagOn = c.flagOn | m(25);
        c.flagBlocks.push_back({25, 23, ByteCodec::UsbOrAuto});
    }
    // The caption comes from the string resources, with a second string for the HID set and the
    // block models.
    PageSpec p = page(137, PageText::string(res::str::kKeyboardCaption), std::move(controls));
    p.caption.overrides.emplace_back(mr(13, 16) | m(18) | m(20) | m(24) | kBlockModels,
                                     PageText::string(res::str::kHidKeyboardCaption));
    return p;
}

PageSpec rs232Page() {
    Group g(R::Rs232, "rs232GroupFlag");
    // Enabled for RS-232 (1) or auto detection (4); the block models get an empty list.
    g.groupFlag("&RS-232 Setting", {{1, 4}, {{kBlockModels, {}}}});
    ControlSpec& flow =
        g.radios("Flow control", "flowControl", {1047, 1048, 1049, 1050, 1066, 1067},
                 {"None", "RTS/CTS", "Xon/Xoff", "ACK/NAK", "Aux.port", "Mode B"});
    // Positions 4 and 5 are Aux.port and Mode B.
    flow.radioRules = {{4, kAllModels, {}, {}}, {5, kAllModels, {}, {}}};
    inBlocks(flow, 218, 29, 29);
    inBlocks(g.number(1101, "&Inter-character delay (msec)", "rs232InterCharDelay")
                 .enabledOnly(allModelsExcept(kBlockModels)),
             214, 25, -1);
    inBlocks(g.number(1102, "&Block transmission delay (10 msec)", "rs232BlockDelay")
                 .enabledOnly(mr(0, 14)),
             -1, 33, -1);
    // Two controls edit responseDelay: this number everywhere but the block models, and the
    // seconds combo below only on them, each with its own label id.
    g.number(1103, "Res&ponse delay       (100 msec)", "responseDelay")
        .shownOnly(allModelsExcept(kBlockModels));
    // The block models keep the response delay in whole seconds.
    inBlocks(g.combo(1044, "Response delay", "responseDelay",
                     {"0 sec", "1 sec", "2 sec", "3 sec", "4 sec", "5 sec", "6 sec", "7 sec",
                      "8 sec", "9 sec"})
                 .withLabelId(1770)
                 .shownOnly(kBlockModels),
             219, 30, 30, ByteCodec::HighNibble);
    ControlSpec& baud = g.radios("Baud rate", "baudRate",
                                 {1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060},
                                 {"300 BPS", "600 BPS", "1200 BPS", "2400 BPS", "4800 BPS",
                                  "9600 BPS", "19200 BPS", "38400 BPS", "57600 BPS", "115200 BPS"});
    // The rules name positions 0, 1, 2, 8 and 9: 300, 600, 1200, 57600 and 115200 BPS.
    baud.radioRules = {
        {0, {}, allModelsExcept(mr(0, 14)), m(14)},
        {1, {}, m(24) | kBlockModels, m(14)},
        {2, {}, m(24), m(14)},
        {8, {}, mr(0, 12), {}},
        {9, {}, mr(0, 12), {}},
    };
    // Parity, data bits and stop bits all name bytes 221, 32 and 32, one codec each, so the three
    // share one byte per block.
    inBlocks(baud, 220, 31, 31);
    // The block models pack the three into one frame code.
    inBlocks(g.radios("Parity", "parity", {1068, 1069, 1070}, {"None", "Odd", "Even"}), 221, 32, 32,
             ByteCodec::FrameParity);
    // On the block models, two stop bits go with seven data bits only:
    // choosing the data bits resets the stop bits to one.
    ControlSpec& data = g.radios("Data bit", "dataBits", {1062, 1063}, {"8 bits", "7 bits"});
    // Id 1064 is the One bits radio and 0 its position, so the stop bits are tied to the data-bit
    // radios on the block models.
    data.follows.push_back({-1, 1064, 0, kBlockModels});
    inBlocks(data, 221, 32, 32, ByteCodec::FrameData);
    ControlSpec& stop = g.radios("Stop bit", "stopBits", {1064, 1065}, {"One bits", "Two bits"});
    // Refers to the Two bits position and to radio 1062, the 8 bits radio, with 1 as its value,
    // limited to the block models.
    stop.radioRules.push_back({1, {}, {}, {}, kBlockModels, 1062, 1});
    inBlocks(stop, 221, 32, 32, ByteCodec::FrameStop);
    return page(138, "RS-232", g.take());
}

// Not on any block-model list, and only its group flag's condition, Wand emulation (2), ties it to
// the interface.
PageSpec wandPage() {
    Group g(R::Wand, "wandGroupFlag");
    g.groupFlag("&Wand emulation Setting", {{2}, {}});
    g.radios("Output speed", "outputSpeed", {1051, 1052, 1053, 1054, 1055, 1056},
             {"620 pps", "1250 pps", "2500 pps", "5000 pps", "10000 pps", "20000 pps"});
    g.radios("Bar/space polarity", "barSpacePolarity", {1047, 1048}, {"High/Low", "Low/High"});
    g.radios("Initial polarity", "initialPolarity", {1049, 1050}, {"Low", "High"});
    g.number(1100, "&Margin delay (10 pixel)", "marginDelay");
    g.number(1101, "&Transmit delay (10msec)", "transmitDelay");
    return page(139, "Wand emulation", g.take());
}

// ---- Indication, scan, transmission ----

PageSpec indicationPage() {
    // Sets of models that share labels, item lists and value maps on this page, kept local because
    // no other page uses them.
    const ModelSet indication = m(15) | m(18) | mr(20, 24);
    const ModelSet inquiryCombo = m(20) | m(24);
    const ModelSet noCradle = mr(0, 5) | m(14) | m(15) | m(18) | m(21) | m(22);
    const ModelSet lumivoZentro = m(17) | m(19);
    const ItemList seconds{"Disable", "1 sec.", "2 sec.", "3 sec.", "4 sec.", "5 sec.", "6 sec."};
    Group g(R::Indication, "indicationGroupFlag");
    g.groupFlag("&Indication Setting").enabledOnly(allModelsExcept(lumivoZentro));
    inBlocks(g.combo(1126, "Power on alert", "powerOnAlert", kDisableEnable), 11, 3, 3);
    // Model 17 is in both lumivoZentro and m(17): it takes the Vibrator label from the first and
    // the three items with Cradle Ack from the second.
    inBlocks(g.combo(1045, "LED indication", "ledIndication", kDisableEnable)
                 .withLabelId(1770)
                 .labelOn(indication, "Indication")
                 .itemsOn(indication, {"Disable", "LED on", "Vibrator on", "Both on"})
                 .labelOn(lumivoZentro, "Vibrator")
                 .labelOn(m(25), "Vibration:")
                 .itemsOn(m(17), {"Disable", "Enable", "Cradle Ack"}),
             19, 11, 11);
    // Lumivo and Zentro: the echo time-out; Moltena: the beep duration.
    inBlocks(g.combo(1048, "Beeper indication", "beeperIndication", kDisableEnable)
                 .withLabelId(1767)
                 .labelOn(lumivoZentro, "Echo Timeout")
                 .labelOn(m(25), "Beep duration:")
                 .itemsOn(lumivoZentro, seconds)
                 .itemsOn(m(25), kTenths)
                 .enabledOnly(allModelsExcept(m(19))),
             13, 5, -1)
        .inBlock(25, 8, ByteCodec::BeepDuration0);
    // Stored raw at bytes 14, 6 and 6; the frequency below is BCD and has no byte on model 25.
    inBlocks(g.number(1100, "Beep loudness (0~7)", "beepLoudness"), 14, 6, 6);
    inBlocks(g.number(1101, "Beep tone frequency\n(100Hz)", "beepToneFrequency")
                 .shownOnly(allModelsExcept(m(25)))
                 .enabledOnly(allModelsExcept(m(17))),
             15, 7, -1, ByteCodec::Bcd);
    // beepToneDuration has two controls: this number outside the block models, and the tenths
    // combo on models 17 and 19, written through BeepDuration at bytes 16 and 8.
    g.number(1102, "Beep tone duration    (10msec)", "beepToneDuration")
        .shownOnly(allModelsExcept(kBlockModels));
    inBlocks(
        g.combo(1047, "Beep tone duration", "beepToneDuration", kTenths).shownOnly(lumivoZentro),
        16, 8, -1, ByteCodec::BeepDuration);
    // The inquiry beep is likewise split: a number outside inquiryCombo and the block models, a
    // combo on inquiryCombo and m(17).
    g.number(1103, "Inquiry beep", "inquiryBeep")
        .shownOnly(allModelsExcept(inquiryCombo | kBlockModels))
        .enabledOnly(allModelsExcept(noCradle))
        .withLabelId(1203);
    ControlSpec& inquiry =
        g.combo(1046, "Inquiry beep", "inquiryBeep", {"Disable", "10 sec.", "30 sec.", "continue"})
            .shownOnly(inquiryCombo | m(17))
            .itemsOn(m(20), {"Disable", "10 sec.", "30 sec.", "Continue"})
            .itemsOn(m(17), {"Disable", "10 sec.", "20 sec.", "30 sec.", "40 sec.", "50 sec.",
                             "60 sec.", "70 sec.", "Continue"});
    // The map gives, per item, the stored value: on these models choosing 30 sec., the third item,
    // stores 3, and Continue stores 8.
    inquiry.valueMap.overrides.emplace_back(inquiryCombo, std::vector<std::int32_t>{0, 1, 3, 8});
    // Only model 17 keeps the inquiry beep in its block, at byte 223, with the default codec.
    inquiry.inBlock(17, 223);
    ControlSpec& cradle = g.combo(1051, "Cradle beep loudness", "cradleBeepLoudness",
                                  {"Off", "Level 1", "Level 2", "Level 3", "Level 4", "Level 5",
                                   "Level 6", "Level 7"})
                              .withLabelId(1202)
                              .shownOnly(allModelsExcept(kBlockModels))
                              .enabledOnly(allModelsExcept(noCradle))
                              .itemsOn(inquiryCombo, {"Disable", "Level 1", "Level 7"});
    // Three items on these models, stored as 0, 1 and 7: Level 7 keeps its own number.
    cradle.valueMap.overrides.emplace_back(inquiryCombo, std::vector<std::int32_t>{0, 1, 7});
    return page(107, "Indication", g.take());
}

PageSpec scanPage() {
    // The set whose scanning-mode combo also offers TEST and Stand Mode, at positions 5 and 6.
    const ModelSet longModels = mr(13, 16) | mr(18, 26);
    const ModelSet dataCollection = m(20) | m(24);
    const ModelSet shortIsbt = m(15) | m(20) | m(24);
    Group g(R::Scan, "scanGroupFlag");
    g.groupFlag("&Scan mode Setting");
    g.combo(1044, "Scanning &mode", "scanningMode",
            {"Good-read off", "Momentary", "Alternate", "Timeout off", "Continue"})
        .itemsOn(longModels, {"Good-read off", "Momentary", "Alternate", "Timeout off", "Continue",
                              "TEST", "Stand Mode"});
    g.number(1100, "Stand-by &duration    (second)", "standbyDuration");
    g.number(1101, "Double read timeout\n(10 msec)", "doubleReadTimeout");
    g.number(1102, "Dou&ble confirm(0 ~9)", "doubleConfirm");
    // Models 0-4 do not use the count the edit would show.
    g.number(1193, "Supplement Check Count", "supplementCheckCount")
        .enabledOnly(allModelsExcept(mr(0, 4)));
    g.number(1103, "Global mi&n. code length", "globalMinCodeLength");
    g.number(1104, "Global ma&x. code length", "globalMaxCodeLength");
    g.combo(1045, "&Inverted image scan", "invertedImageScan", kDisableEnable);
    g.combo(1048, "&CTS trigger", "ctsTrigger", kDisableEnable)
        .enabledOnly(allModelsExcept(m(15) | mr(20, 24)));
    ControlSpec& saving =
        g.combo(1049, "&Power saving", "powerSaving", kDisableEnable)
            .enabledOnly(m(5) | dataCollection)
            .itemsOn(dataCollection, {"Disable", "10 min.", "30 min.", "60 min."});
    // The four items store 0, 1, 3 and 6, so 60 min. is written as 6 here, while Deep Sleep below
    // writes 60 for the same label.
    saving.valueMap.overrides.emplace_back(dataCollection, std::vector<std::int32_t>{0, 1, 3, 6});
    // Same items on every model; no value map, so each item stores its position.
    g.combo(1050, "Position indication", "positionIndication",
            {"Disable", "30 seconds", "60 seconds", "90 seconds", "120 seconds", "150 seconds",
             "180 seconds", "continue"});
    // Model 20 shows its configuration sync. here, stored in the upgrade mode.
    ControlSpec& stand = g.combo(1051, "Stand mode", "standMode", {"DISABLE", "ENABLE"})
                             .withLabelId(1172)
                             .enabledOnly(kCommandLineModels | m(20))
                             .labelOn(m(20), "Configuration Sync.")
                             .fieldOn(m(20), field(R::Interface, "upgradeMode"));
    // On m(20) ENABLE writes 3 into upgradeMode instead of 1.
    stand.valueMap.overrides.emplace_back(m(20), std::vector<std::int32_t>{0, 3});
    // Id 1044 is the scanning-mode combo and 4 its Continue item; the tie holds on every model but
    // m(20), where the combo edits the upgrade mode.
    stand.follows.push_back({1, 1044, 4, allModelsExcept(m(20))});
    g.number(1105, "Handcuff alarm duration", "handcuffAlarmDuration")
        .withLabelId(1171)
        .shownOnly(allModelsExcept(dataCollection))
        .enabledOnly(mr(6, 9));
    // Shares the handcuffAlarmDuration field with the number above, which is hidden on the same
    // models, so each model shows one of the two.
    ControlSpec& deepSleep = g.combo(1047, "Deep Sleep", "handcuffAlarmDuration",
                                     {"Disable", "10 min.", "30 min.", "60 min."})
                                 .shownOnly(dataCollection);
    // The base map stores minutes: 0, 10, 30 and 60 for the four items.
    deepSleep.valueMap.base = {0, 10, 30, 60};
    g.combo(1046, "Batch mode", "batchMode", kDisableEnable)
        .withLabelId(1173)
        .enabledOnly(mr(6, 9) | dataCollection)
        .labelOn(dataCollection, "Data Collection")
        .itemsOn(m(24), {"Disable", "Enable", "Force mode"});
    ControlSpec& isbt =
        g.combo(1109, "ISBT Concatenation", "isbtConcatenationTimeout",
                {"Disable", "100 msec", "200 msec", "300 msec", "400 msec", "500 msec", "600 msec",
                 "700 msec"})
            .enabledOnly(allModelsExcept(mr(0, 4) | m(10)))
            .itemsOn(mr(21, 23), {"Disable", "100 msec", "200 msec", "300 msec", "400 msec",
                                  "500 msec", "600 msec", "700 msec", "800 msec", "900 msec"})
            .itemsOn(shortIsbt, {"Disable", "100 msec", "200 msec", "900 msec"});
    // Ten items stored in steps of ten: 100 msec is written as 10, 900 msec as 90.
    isbt.valueMap.overrides.emplace_back(
        mr(21, 23), std::vector<std::int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
    // Four items stored as 0, 1, 2 and 9, so 900 msec is written as 9.
    isbt.valueMap.overrides.emplace_back(shortIsbt, std::vector<std::int32_t>{0, 1, 2, 9});
    return page(135, "Scan mode", g.take());
}

PageSpec transmissionPage() {
    // The models that offer GTIN and the character conversions and that get the fixed slice length
    // on OK.
    const ModelSet conversions = mr(6, 12);
    Group g(R::Transmission, "transmissionGroupFlag");
    g.groupFlag("&Transmission Setting");
    g.combo(1049, "Preamble transmission", "preambleTransmission", kDisableEnable);
    g.combo(1050, "Postamble transmission", "postambleTransmission", kDisableEnable);
    g.combo(1098, "Code ID position", "codeIdPosition", {"Before code data", "After code data"});
    g.combo(1051, "Code ID transmision", "codeIdTransmission",
            {"Disable", "Proprietary ID", "AIM ID"});
    g.combo(1109, "Code length transmission", "codeLengthTransmission", kDisableEnable);
    g.combo(1127, "Code name transmission", "codeNameTransmission", kDisableEnable);
    g.combo(1099, "Case conversion", "caseConversion", {"Disable", "Upper case", "Lower case"});
    // The edit ids of the four insert positions, in group order.
    const int positions[] = {1103, 1104, 1105, 1106};
    for (int i = 0; i < 4; ++i) {
        // For i = 0 this makes id 1103, the label Insert data group 1 position and the field
        // dataGroup1Position.
        const std::string n = std::to_string(i + 1);
        g.number(positions[i], PageText::owned("Insert data group " + n + " position"),
                 "dataGroup" + n + "Position");
    }
    g.combo(1048, "GTIN", "gtinEnable", kDisableEnable).enabledOnly(conversions);
    // Each conversion pair is a from and a to character; the to control is laid beside the one
    // before it.
    g.add(1102, ControlKind::CharCode, "Character conversion 1", g.f("charConversion1From"))
        .enabledOnly(conversions);
    g.add(1107, ControlKind::CharCode, "replacement character", g.f("charConversion1To"))
        .enabledOnly(conversions)
        .besidePrevious = true;
    g.add(1108, ControlKind::CharCode, "Character conversion 2", g.f("charConversion2From"))
        .enabledOnly(conversions);
    g.add(1193, ControlKind::CharCode, "replacement character", g.f("charConversion2To"))
        .enabledOnly(conversions)
        .besidePrevious = true;
    PageSpec p = page(226, "Transmission", g.take());
    // The hidden IBM controls are written back as they were, but the slice
    // length of these models is written as 0.
    p.fixedOnOk.push_back({g.f("ibmMaxSliceLength"), 0, conversions});
    return p;
}

// ---- Strings ----

PageSpec stringPage() {
    // twelve is the set with 12-character strings; general covers every model outside the block
    // models.
    const ModelSet twelve = mr(13, 26);
    const ModelSet shortIds = mr(13, 16) | mr(18, 20);
    const ModelSet general = allModelsExcept(kBlockModels);
    Group g(R::Strings, "stringGroupFlag");
    g.groupFlag("&String Setting").shownOn = general;
    // Every string edit shares these rules; the configuration and GTIN IDs then replace the flag
    // models and limits.
    auto text = [&](int id, PageText label, std::string_view name) -> ControlSpec& {
        ControlSpec& c = g.add(id, ControlKind::Text, label, g.f(name));
        // Up to 22 characters, or 12 on the twelve set.
        c.textLimit = ByModel<int>{22, {{twelve, 12}}};
        // The block models: the strings are enabled by the rules' enable byte.
        c.flagOn = kAllModels;
        // The byte named for each block model (26, 18 and 18) decides whether its strings are
        // enabled, in place of the group flag.
        c.flagBlocks = {
            {17, 26, ByteCodec::Raw}, {19, 18, ByteCodec::Raw}, {25, 18, ByteCodec::Raw}};
        return c;
    };
    text(1101, "Prefix", "prefix").shownOnly(general);
    text(1102, "Suffix", "suffix").shownOnly(general);
    text(1103, "Preamble", "preamble").shownOnly(general);
    text(1104, "Postamble", "postamble").shownOnly(general);
    // Insert groups 1-4, then 5-10 in the long layout's string slots 9-14;
    // the block models' String1-String10.
    const int groupIds[] = {1105, 1106, 1107, 1108, 1193, 1110, 1111, 1112, 1113, 1123};
    // For i = 4 the name is stringSlot9 and the bytes 140, 142 and 146 (92, 94 and 98 plus 48);
    // for i = 0 it is insertGroup1 at 92, 94 and 98. Each string takes 12 bytes through Text12.
    for (int i = 0; i < 10; ++i) {
        const std::string name =
            i < 4 ? "insertGroup" + std::to_string(i + 1) : "stringSlot" + std::to_string(i + 5);
        ControlSpec& c =
            text(groupIds[i], PageText::owned("Insert group " + std::to_string(i + 1)), name);
        // Groups 5 to 10 need the long layout or a block model; groups 1 to 4 are shown on every
        // model.
        if (i >= 4)
            c.shownOnly(kLongLayout | kBlockModels);
        inBlocks(c, 92 + 12 * i, 94 + 12 * i, 98 + 12 * i, ByteCodec::Text12);
    }
    // The configuration and GTIN IDs: slots 9/10 in the short layout, 15/16
    // in the long one; editable on models 6-12 (following the flag on 6-8).
    ControlSpec& config = text(1100, "Configuration ID", "stringSlot9");
    config.fieldOn(kLongLayout, g.f("stringSlot15")).enabledOnly(mr(6, 12)).shownOnly(general);
    // The flag rules apply only on mr(6, 8), so on 9 to 12 the IDs stay editable whatever the flag
    // holds.
    config.flagOn = mr(6, 8);
    // The short-ID set allows 4 characters here and 2 for the GTIN ID; the twelve set allows 12,
    // the rest 22.
    config.textLimit = ByModel<int>{22, {{shortIds, 4}, {twelve, 12}}};
    ControlSpec& gtin = text(1732, "GTIN ID", "stringSlot10");
    gtin.fieldOn(kLongLayout, g.f("stringSlot16")).enabledOnly(mr(6, 12)).shownOnly(general);
    gtin.flagOn = mr(6, 8);
    gtin.textLimit = ByModel<int>{22, {{shortIds, 2}, {twelve, 12}}};
    PageSpec p = page(323, "String setting", g.take());
    // The block models get a shorter caption; the other models keep String setting.
    p.caption.overrides.emplace_back(kBlockModels, "String");
    return p;
}

// The default member initializers build each page when pagesTable first makes this object, in
// declaration order, which differs from tab order but changes nothing, since the pages share no
// state.
struct Pages {
    PageSpec interface = interfacePage();
    PageSpec keyboard = keyboardPage();
    PageSpec rs232 = rs232Page();
    PageSpec wand = wandPage();
    PageSpec indication = indicationPage();
    PageSpec transmission = transmissionPage();
    PageSpec scan = scanPage();
    PageSpec strings = stringPage();
};

// A function-local static: built once on first call, with C++ making that first initialization
// thread-safe, and never rebuilt, so every PageSpec pointer taken from it lives until the program
// ends.
const Pages& pagesTable() {
    static const Pages pages;
    return pages;
}

}  // namespace

// A spec with a dialog id, a caption and the EditingRules class but no sections; its page is built
// by code for that class, not from controls.
const PageSpec& rulesPageSpec() {
    static const PageSpec table = [] {
        PageSpec p;
        p.dialogId = 324;
        p.caption.base = "Morvellan";
        p.pageClass = PageClass::EditingRules;
        return p;
    }();
    return table;
}

// True exactly when setupSheetPages returns a non-empty list.
bool hasGenericSetupSheet(std::int32_t model) {
    return isValidModel(model) && model != kXandrelModel;
}

std::vector<const PageSpec*> setupSheetPages(std::int32_t model) {
    // Invalid models and kXandrelModel get an empty list, which a caller can use to show no sheet.
    if (model == kXandrelModel || !isValidModel(model))
        return {};
    const Pages& p = pagesTable();
    // Six pages, no wand, transmission or scan pages; the rules page comes fifth, before the
    // strings.
    if (kBlockModels.contains(model)) {
        // The miscellaneous page of these models is one of their own pages.
        return {&p.interface, &p.keyboard, &p.rs232, &p.indication, &rulesPageSpec(), &p.strings};
    }
    // Eight pages with the wand page and no rules page.
    if (kCommandLineModels.contains(model)) {
        return {&p.interface,  &p.keyboard,     &p.rs232, &p.wand,
                &p.indication, &p.transmission, &p.scan,  &p.strings};
    }
    // Every other valid model: eight pages without the wand page, the rules page last.
    return {&p.interface,    &p.keyboard, &p.rs232,   &p.indication,
            &p.transmission, &p.scan,     &p.strings, &rulesPageSpec()};
}

}  // namespace brindle::pages
