/*
 * Moves the SSI value block over a SerialLink whose port the caller has opened. The export builds
 * the three send packets from slices of the block and passes each through sendAcknowledged, which
 * resends a packet until an acknowledgement arrives. The first packet that fails ends the export.
 * The import sends the three requests in turn through requestReply, which gathers a whole reply.
 * The packet parsers then copy the values into the block one slice at a time.
 */
#include "link/ssi_serial.h"

#include <QLoggingCategory>
#include <algorithm>
#include <span>
#include <string>

#include "link/ssi_packets.h"

namespace brindle {

namespace {

// With warning as the least enabled level, the packet debug line below appears only when this
// category's debug output is switched on.
Q_LOGGING_CATEGORY(lcSsi, "fennick.link.ssi", QtWarningMsg)

using T = SsiSerialTiming;

// Bytes read for the acknowledgement of packets A, B and the wide one.
constexpr int kAckReadA = 100;
constexpr int kAckReadB = 90;
constexpr int kAckReadWide = 80;

std::string_view asText(const SsiPacket& packet) {
    return {reinterpret_cast<const char*>(packet.data()), packet.size()};
}

// A view over the string's bytes, not a copy; the string must outlive the span.
std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sends one packet until the scanner acknowledges it.
int sendAcknowledged(SerialLink& link, const SsiPacket& packet, int ackReadBytes) {
    // For the tables used here the builders never give an empty packet, so at(0) and the checksum
    // bytes at L and L+1 exist.
    const std::size_t length = packet.at(0);
    qCDebug(lcSsi, "SSI packet of %zu bytes, checksum %02X%02X", packet.size(), packet.at(length),
            packet.at(length + 1));
    link.clock().sleepMs(T::kBeforeSendMs);
    std::string reply;
    for (int attempt = 1;; ++attempt) {
        // Input is dropped before every write so that an earlier reply or a stale byte is not read
        // as this packet's acknowledgement.
        link.discardInput();
        if (!link.writeSent(asText(packet)))
            return kSsiWriteFailed;
        link.clock().sleepMs(T::kBeforeAckReadMs);
        reply.clear();
        link.readInto(reply, ackReadBytes);
        if (IsSsiAcknowledgement(asBytes(reply)))
            return kSsiDone;
        // Five tries in all; with the waits, the worst case sleeps 500 + 5 × 500 + 4 × 1500 = 9000
        // ms before giving up.
        if (attempt == T::kSendTries)
            return kSsiNotAcknowledged;
        link.clock().sleepMs(T::kBeforeResendMs);
    }
}

bool complete(const std::string& reply) {
    const std::size_t size = SsiPacketSize(asBytes(reply));
    // size is 0 only for an empty reply; otherwise it is L + 2, and the reply must hold that many
    // bytes.
    return size > 0 && reply.size() >= size;
}

// Writes a request and collects its whole reply; false when the write
// failed, nothing came or the reply stayed short.
bool requestReply(SerialLink& link, const SsiPacket& request, std::int64_t waitMs,
                  std::string& reply) {
    reply.clear();
    link.discardInput();
    if (!link.writeSent(asText(request)))
        return false;
    link.clock().sleepMs(waitMs);
    link.readInto(reply, T::kReplyMaxBytes);
    // A reply with nothing in it after the full wait fails at once, without the slices of reading
    // on.
    if (reply.empty())
        return false;
    // At most one more waitMs in 100 ms slices: at 1500 ms, that is fifteen more reads.
    for (std::int64_t waited = 0; !complete(reply) && waited < waitMs;
         waited += T::kReadOnSliceMs) {
        link.clock().sleepMs(T::kReadOnSliceMs);
        // Each read asks only for what is left of the 300 bytes, which covers the largest packet
        // of 255 + 2 bytes.
        link.readInto(reply, T::kReplyMaxBytes - static_cast<int>(reply.size()));
    }
    return complete(reply);
}

}  // namespace

std::int64_t ssiReplyWaitMs(int baudCode) {
    // Any code below 6 gives 2500 ms, code 6 gives 2000 ms, and every code above 6 gives 1500 ms.
    if (baudCode < 6)
        return 2500;
    return baudCode == 6 ? 2000 : 1500;
}

int ExportSsiSettingsSerial(SerialLink& link, const SsiValueBlock& block) {
    const std::span<const std::uint8_t> values(block);
    const SsiPacket packets[] = {
        BuildSsiParamSend(SsiParamsA, values.subspan(kSsiBlockA, SsiParamsA.size())),
        BuildSsiParamSend(SsiParamsB, values.subspan(kSsiBlockB, SsiParamsB.size())),
        BuildSsiParamSendWide(std::span(SsiParamsWide).first(kSsiWideInBlock),
                              values.subspan(kSsiBlockWide, kSsiWideInBlock)),
    };
    const int ackReads[] = {kAckReadA, kAckReadB, kAckReadWide};
    for (std::size_t i = 0; i < std::size(packets); ++i) {
        // A failing packet ends the export; the packets after it are not sent.
        if (const int result = sendAcknowledged(link, packets[i], ackReads[i]); result != kSsiDone)
            return result;
    }
    return kSsiDone;
}

int ImportSsiSettingsSerial(SerialLink& link, SsiValueBlock& block, int baudCode) {
    const std::int64_t waitMs = ssiReplyWaitMs(baudCode);
    const std::span<std::uint8_t> values(block);
    std::string reply;

    // requestReply clears reply first, so the one string serves all three requests.
    if (!requestReply(link, BuildSsiParamRequest(SsiParamsA), waitMs, reply) ||
        !ParseSsiReply(asBytes(reply), SsiParamsA, values.subspan(kSsiBlockA, SsiParamsA.size()))) {
        return kSsiImportFailed;
    }
    if (!requestReply(link, BuildSsiParamRequest(SsiParamsB), waitMs, reply) ||
        !ParseSsiReply(asBytes(reply), SsiParamsB, values.subspan(kSsiBlockB, SsiParamsB.size()))) {
        return kSsiImportFailed;
    }
    // All 51 wide numbers are asked for and checked; the first 46 are kept.
    std::array<std::uint8_t, SsiParamsWide.size()> wide{};
    // The wide reply has L = 5 + 51 × 3 = 158, which makes 160 bytes in all, within the 300 read.
    if (!requestReply(link, BuildSsiParamRequestWide(SsiParamsWide), waitMs, reply) ||
        !ParseSsiWideReply(asBytes(reply), SsiParamsWide, wide)) {
        return kSsiImportFailed;
    }
    // Unlike tables A and B, the wide values reach the block only after their reply has passed as
    // a whole.
    std::copy_n(wide.begin(), kSsiWideInBlock, values.begin() + kSsiBlockWide);
    return kSsiDone;
}

}  // namespace brindle
