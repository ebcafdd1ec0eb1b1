#pragma once
// The DSP's PCI host interface as the host sees it in the board's register window (BAR0), and the packets that
// travel through its data register. The register layout and the status bits are the host interface's; the host
// command vectors and the packet framing are our firmware's, and the driver uses the same values.

#include <cstdint>

namespace qv::board {

// Register offsets inside BAR0; every access is 32 bits wide.
inline constexpr uint32_t kRegHctr = 0x10;      // host control
inline constexpr uint32_t kRegHstr = 0x14;      // host status (read only)
inline constexpr uint32_t kRegHcvr = 0x18;      // host command vector
inline constexpr uint32_t kRegHostData = 0x1C;  // transmit FIFO on write, receive FIFO on read

// Host status register bits.
inline constexpr uint32_t kHstrTrdy = 1u << 0;  // the transmit FIFO is empty and the DSP has taken every word
inline constexpr uint32_t kHstrHtrq = 1u << 1;  // the transmit FIFO can take a word
inline constexpr uint32_t kHstrHrrq = 1u << 2;  // a word waits in the receive FIFO
inline constexpr uint32_t kHstrHf3 = 1u << 3;   // host flag 3: an encoded block was written into a posted read
inline constexpr uint32_t kHstrHf4 = 1u << 4;   // host flag 4: the DSP wants a reset
inline constexpr uint32_t kHstrHf5 = 1u << 5;   // host flag 5: the DSP has failed
inline constexpr uint32_t kHstrHint = 1u << 6;  // the host interrupt request: the interrupt line follows it
inline constexpr uint32_t kHstrHreq = 1u << 7;  // a transfer request enabled in HCTR is active
inline constexpr uint32_t kHstrHostFlags = kHstrHf3 | kHstrHf4 | kHstrHf5;

// Host control register bits. Bits 3 to 5 are the flags the host passes to the DSP; our firmware reads them at
// the re-arm command as the host flags (HF3 to HF5) the host has seen and dealt with.
inline constexpr uint32_t kHctrTreq = 1u << 0;
inline constexpr uint32_t kHctrRreq = 1u << 1;
inline constexpr uint32_t kHctrSeenFlags = 0x38;

// Host command vector register: HC (bit 0) asks the DSP to take the interrupt whose vector address is in bits 1
// to 7; bit 15 makes it non-maskable. The DSP clears HC when it has taken the command.
inline constexpr uint32_t kHcvrHc = 1u << 0;
inline constexpr uint32_t kHcvrNmi = 1u << 15;
inline constexpr uint32_t kHcvrCommandMask = kHcvrNmi | 0xFF;

// The host commands our firmware serves.
inline constexpr uint32_t kHostWakeUp = 0x3D;                 // wake the download path
inline constexpr uint32_t kHostStart = 0x5B;                  // start encoding
inline constexpr uint32_t kHostStop = 0x5D;                   // stop encoding after the last picture
inline constexpr uint32_t kHostAbort = 0x4D;                  // stop at once; posted reads are forgotten
inline constexpr uint32_t kHostNmiReset = 0x8073;             // reset the DSP
inline constexpr uint32_t kHostInterruptAcknowledge = 0x803F; // drop the interrupt request
inline constexpr uint32_t kHostInterruptRearm = 0x4F;         // clear the seen host flags; raise again if due

// Packets. A command is a header word (0x74, 0x74, the letter, 0x74 from the low byte up), its data length in
// bytes and length / 4 data words; an acknowledge is a sync word of the same pattern with the letter it answers,
// the byte length of status and data, the status and (length - 4) / 4 data words.
inline constexpr uint32_t kSyncPattern = 0x74007474;
inline constexpr uint32_t kSyncMask = 0xFF00FFFF;

constexpr uint32_t PacketHeader(char letter) {
  return kSyncPattern | static_cast<uint32_t>(static_cast<uint8_t>(letter)) << 16;
}
constexpr bool IsPacketHeader(uint32_t word) { return (word & kSyncMask) == kSyncPattern; }
constexpr char LetterOf(uint32_t header) { return static_cast<char>((header >> 16) & 0xFF); }

}  // namespace qv::board
