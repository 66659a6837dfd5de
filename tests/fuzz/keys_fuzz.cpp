// Fuzz target: the key decoder, fed the input as the terminal's bytes. The
// first byte says after which bytes the Esc wait runs out (bit i: after
// byte i, counting modulo 8), as a slow terminal or a person would make it.
// Every key that comes out is a character or an extended key, and once the
// wait has run out nothing is left pending.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/harness.h"
#include "toolkit/screen/keys.h"

namespace {

void CheckKeys(const std::vector<int>& keys) {
    for (int key : keys)
        if (key < 0 || key >= kExtendedKey + 256) Broken("a key out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t waits = data[0];
    KeyDecoder decoder;
    std::vector<int> keys;
    for (size_t i = 1; i < size; ++i) {
        FeedKeyByte(decoder, data[i], keys);
        if ((waits >> (i % 8)) & 1 && KeyWaitPending(decoder)) EndKeyWait(decoder, keys);
        CheckKeys(keys);
        keys.clear();
    }
    EndKeyWait(decoder, keys);
    CheckKeys(keys);
    if (KeyWaitPending(decoder)) Broken("something pending after the wait ran out");
    return 0;
}
