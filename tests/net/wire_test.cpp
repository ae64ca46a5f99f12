// What goes on the wire: the packet framing of our socket layer against raw sockets, and
// the ZTKN records a peer sends, byte for byte.
#include <gtest/gtest.h>

#include "net/hawknl/nl.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::Eventually;
using nettest::Peer;
using nettest::Bytes;
using nettest::RawPeer;
using nettest::ScriptedHost;

// nlInit for the test's lifetime.
struct NlSession {
  // Each NlSession pairs one nlInit with one nlShutdown. The counting test below shows that
  // shutdowns are counted, so a test that builds one session returns the layer to the state it
  // found it in.
  NlSession() {
    nlInit();
    nlSelectNetwork(NL_IP);
  }
  ~NlSession() { nlShutdown(); }
};

// Opens a reliable-packets socket on local port 0 and connects it to loopback at `port`. The
// caller gets NL_INVALID when the connect fails and must check for it.
NLsocket ConnectTo(int port) {
  NLsocket s = nlOpen(0, NL_RELIABLE_PACKETS);
  NLaddress address;
  nlStringToAddr("127.0.0.1", &address);
  nlSetAddrPort(&address, static_cast<NLushort>(port));
  return nlConnect(s, &address) ? s : NL_INVALID;
}

// Reads until a result other than "nothing yet" comes, or the time runs out.
NLint ReadSettled(NLsocket s, uint8_t* buffer, NLint count) {
  // Starts as NL_INVALID so that if the 3000 ms run out while reads keep would-blocking, the
  // caller sees NL_INVALID with NL_WOULD_BLOCK still set.
  NLint n = NL_INVALID;
  Eventually([&] {
    n = nlRead(s, buffer, count);
    // Stops on a packet length, including 0 for an empty packet, or on any error other than
    // "nothing yet".
    return n != NL_INVALID || nlGetError() != NL_WOULD_BLOCK;
  }, 3000);
  return n;
}

TEST(FramingTest, PacketsAreFramedAsNLWithABigEndianLength) {
  NlSession nl;
  nettest::LoopbackListener listener;
  const NLsocket s = ConnectTo(listener.port);
  ASSERT_NE(s, NL_INVALID);
  const int raw = listener.Accept();
  ASSERT_GE(raw, 0);
  Bytes payload(300);
  // i * 7 wraps at 256, so the payload bytes vary and a shifted or truncated frame would not
  // compare equal.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(nlWrite(s, payload.data(), 300), 300);
  ASSERT_EQ(nlWrite(s, payload.data(), 0), 0);
  // The oversized write is refused before anything is sent, so only 308 bytes arrive: 4 + 300 for
  // the first packet and 4 for the empty one.
  EXPECT_EQ(nlWrite(s, payload.data(), kNlMaxPacket + 1), NL_INVALID);
  EXPECT_EQ(nlGetError(), NL_PACKET_SIZE);
  Bytes got(308);
  size_t have = 0;
  // TCP may hand the bytes over in several pieces, so recv repeats until all 308 are in.
  while (have < got.size()) {
    const ssize_t n = recv(raw, got.data() + have, got.size() - have, 0);
    ASSERT_GT(n, 0);
    have += static_cast<size_t>(n);
  }
  // 300 is 0x012C, sent high byte first after the 'N' 'L' marker.
  const Bytes head = {'N', 'L', 0x01, 0x2C};
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), head);
  EXPECT_EQ(Bytes(got.begin() + 4, got.begin() + 304), payload);
  EXPECT_EQ(Bytes(got.begin() + 304, got.end()), (Bytes{'N', 'L', 0, 0}));
  nlClose(s);
  close(raw);
}

TEST(FramingTest, ReadsGiveWholePacketsOrTellWhyNot) {
  struct Case {
    const char* name;
    Bytes sent;
    bool closeAfter;
    std::vector<NLint> results;  // each read: a length, or NL_INVALID with `error`
    NLenum error;
  };
  const Bytes abc = {'N', 'L', 0, 3, 'a', 'b', 'c'};
  Bytes two = abc;
  two.insert(two.end(), {'N', 'L', 0, 1, 'z'});
  Bytes big = {'N', 'L', 0, 20};
  big.resize(24, 'x');
  // The 20-byte "big" packet does not fit the 16-byte read buffer, so it gives NL_BUFFER_SIZE.
  // "Gone mid-packet" announces 9 bytes, delivers 1 and then closes.
  const Case cases[] = {
      {"two packets in one write", two, false, {3, 1}, NL_WOULD_BLOCK},
      {"an empty packet", {'N', 'L', 0, 0}, false, {0}, NL_WOULD_BLOCK},
      {"orderly close after a packet", abc, true, {3}, NL_MESSAGE_END},
      {"gone mid-packet", {'N', 'L', 0, 9, 'a'}, true, {}, NL_SOCK_DISCONNECT},
      {"length 0xFFFF", {'N', 'L', 0xFF, 0xFF, 1, 2, 3}, false, {}, NL_PACKET_SYNC},
      {"no NL", {'Z', 'T', 'K', 'N', 0, 0}, false, {}, NL_PACKET_SYNC},
      {"larger than the buffer", big, false, {}, NL_BUFFER_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh layer and listener for each case, so that a sync error or a closed socket cannot
    // carry into the next case.
    NlSession nl;
    nettest::LoopbackListener listener;
    const NLsocket s = ConnectTo(listener.port);
    const int raw = listener.Accept();
    ASSERT_GE(raw, 0);
    send(raw, c.sent.data(), c.sent.size(), 0);
    if (c.closeAfter) close(raw);
    uint8_t buffer[16];
    for (NLint expected : c.results) EXPECT_EQ(ReadSettled(s, buffer, sizeof buffer), expected);
    // Everything sent has arrived once a result came; "nothing yet" needs no wait.
    if (c.error == NL_WOULD_BLOCK) EXPECT_EQ(nlRead(s, buffer, sizeof buffer), NL_INVALID);
    else EXPECT_EQ(ReadSettled(s, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), c.error);
    if (!c.closeAfter) close(raw);
    nlClose(s);
  }
}

TEST(FramingTest, APacketSplitAcrossWritesReadsWhole) {
  NlSession nl;
  nettest::LoopbackListener listener;
  const NLsocket s = ConnectTo(listener.port);
  const int raw = listener.Accept();
  uint8_t buffer[64];
  // The literal sends three bytes, 'N', 'L' and a zero high length byte, which is not yet a whole
  // header.
  send(raw, "NL\0", 3, 0);
  EXPECT_EQ(nlRead(s, buffer, sizeof buffer), NL_INVALID);
  EXPECT_EQ(nlGetError(), NL_WOULD_BLOCK);
  // The length byte 5 completes the header, but only 3 of the 5 payload bytes are here, so the
  // read still gives nothing.
  send(raw, "\x05hel", 4, 0);
  EXPECT_EQ(nlRead(s, buffer, sizeof buffer), NL_INVALID);
  send(raw, "lo", 2, 0);
  ASSERT_EQ(ReadSettled(s, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
  close(raw);
  nlClose(s);
}

TEST(FramingTest, InitAndShutdownAreCounted) {
  // The later init succeeding shows that an unmatched shutdown leaves the count where it was.
  nlShutdown();  // without an init: nothing happens
  ASSERT_TRUE(nlInit());
  ASSERT_TRUE(nlSelectNetwork(NL_IP));
  const NLsocket s = nlOpen(0, NL_RELIABLE_PACKETS);
  ASSERT_NE(s, NL_INVALID);
  ASSERT_TRUE(nlInit());
  nlShutdown();
  NLaddress address;
  // Two inits need two shutdowns. After the second, the open socket is gone and nlOpen fails with
  // NL_NO_NETWORK.
  EXPECT_TRUE(nlGetLocalAddr(s, &address));  // still open: one init is left
  nlShutdown();
  EXPECT_FALSE(nlGetLocalAddr(s, &address));
  EXPECT_EQ(nlOpen(0, NL_RELIABLE_PACKETS), NL_INVALID);
  EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
}

TEST(RecordTest, ReceivedReadsAreMessagesOnlyWhenTheyHoldTheirLength) {
  struct Case {
    const char* name;
    const char* magic;
    uint32_t length;
    NLint count;
    bool accepted;
  };
  // A record is accepted only when the read count is exactly 20 plus its length, for example 5
  // gives 25. A length over 1024 or a count that differs either way is refused.
  const Case cases[] = {
      {"empty text", "ZTKN", 0, 20, true},
      {"19 bytes", "ZTKN", 0, 19, false},
      {"other magic", "ZTKX", 0, 20, false},
      {"five characters", "ZTKN", 5, 25, true},
      {"longest text", "ZTKN", 1024, 1044, true},
      {"length past the record", "ZTKN", 1025, 1045, false},
      {"length far past the record", "ZTKN", 0xFFFFFFF0u, 1044, false},
      {"fewer bytes than the length", "ZTKN", 100, 60, false},
      {"more bytes than the length", "ZTKN", 4, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetMessage m;
    // The 'q' fill means the zero checked at Payload()[length] must have been written by
    // AcceptReceivedRecord.
    std::memset(m.bytes, 'q', sizeof m.bytes);
    std::memcpy(m.bytes, c.magic, 4);
    m.SetLength(c.length);
    EXPECT_EQ(AcceptReceivedRecord(m, c.count), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(m.Payload()[c.length], 0);  // the text ends at its length
    }
  }
}

TEST(RecordTest, WritingRefusesALengthPastTheRecord) {
  NetMessage m = nettest::Record(MsgText, 1, 2);
  // 1025 is one past the longest text, so WriteNetMessage must return false.
  m.SetLength(1025);
  EXPECT_FALSE(WriteNetMessage(NL_INVALID, m));
}

// Builds the 17-byte head: "ZTKN", the type byte, then length, target and sender as 32-bit
// little-endian values. A target of -1 becomes FF FF FF FF.
Bytes Head(uint8_t type, uint32_t length, int32_t target, int32_t sender) {
  Bytes b = {'Z', 'T', 'K', 'N', type};
  for (uint32_t v : {length, static_cast<uint32_t>(target), static_cast<uint32_t>(sender)}) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return b;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes RegistrationPayload(uint8_t anonymous, const std::string& name) {
  // Eight 0xFF bytes, the anonymous flag, a zero byte, the 128-byte zero-padded name and 14 zeros
  // come to 152 bytes, the length the registration head carries.
  Bytes p = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, anonymous, 0};
  Bytes field(128, 0);
  std::copy(name.begin(), name.end(), field.begin());
  p = Concat(p, field);
  return Concat(p, Bytes(14, 0));  // two unused bytes, twelve of inbox
}

TEST(RecordTest, ATextRightBehindTheRegistrationAnswerReachesTheNewPlayer) {
  // The answer to a named player's registration comes in one write with a text for it.
  ScriptedHost host([](const NetMessage& received, nettest::ScriptedReply& reply) {
    // Payload byte 8 is the anonymous flag, so only the named registration gets the extra text.
    // That text is addressed to the id carried by the first reply record.
    if (received.Type() != MsgRegister || received.Payload()[8] != 0) return;
    reply.records.push_back(nettest::Record(MsgText, reply.records[0].TargetId(), 7, "welcome"));
  });
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));
  const int id = peer.Create("Zed");
  ASSERT_EQ(id, 102);
  EXPECT_EQ(peer.FetchWait(id), "welcome");
}

TEST(RecordTest, APeerSendsTheRecordsByteForByte) {
  ScriptedHost host;
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));
  ASSERT_EQ(peer.Create("Zed"), 102);
  ASSERT_TRUE(peer.Send(102, 0, ""));
  ASSERT_TRUE(peer.Send(102, 7, "hey"));
  // The query carries index 2 and the scripted host answers 1.
  EXPECT_EQ(peer.IdAt(2), 1);
  peer.Destroy();
  // The Destroy removes arrive asynchronously. The eight packets are the anonymous registration,
  // the join, the named registration, two texts, the id query and two removes.
  ASSERT_TRUE(Eventually([&] { return host.Count() == 8; })) << host.Count();

  // 17 head bytes, 152 payload bytes and 3 trailing zeros make 172.
  const Bytes registration = Concat(Head(MsgRegister, 152, 0, 0), Concat(RegistrationPayload(1, ""), {0, 0, 0}));
  EXPECT_EQ(registration.size(), 172u);
  EXPECT_EQ(host.Packet(0), registration);
  EXPECT_EQ(host.Packet(1), Concat(Head(MsgJoin, 0, 0, 101), {0, 0, 0}));
  EXPECT_EQ(host.Packet(2), Concat(Head(MsgRegister, 152, 0, 0), Concat(RegistrationPayload(0, "Zed"), {0, 0, 0})));
  // An empty text is 20 bytes, addressed to everybody (-1).
  EXPECT_EQ(host.Packet(3), Concat(Head(MsgText, 0, -1, 102), {0, 0, 0}));
  // A text record is 20 plus its length: "hey" is followed by its terminator and two zeros.
  EXPECT_EQ(host.Packet(4), Concat(Head(MsgText, 3, 7, 102), {'h', 'e', 'y', 0, 0, 0}));
  // The integer sits in bytes 17-20, right after the head.
  EXPECT_EQ(host.Packet(5), Concat(Head(MsgPlayerId, 4, 0, 101), {2, 0, 0, 0, 0, 0, 0}));
  // Shutdown: one remove per registered local player, 20 bytes each.
  EXPECT_EQ(host.Packet(6), Concat(Head(MsgRemovePlayer, 0, 0, 101), {0, 0, 0}));
  EXPECT_EQ(host.Packet(7), Concat(Head(MsgRemovePlayer, 0, 0, 102), {0, 0, 0}));
}

}  // namespace
