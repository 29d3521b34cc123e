// The exchanger lookup's walk over a DNS response against the resolver
// library's own parser (ns_initparse and ns_parserr): the exchanger chosen
// is the one that the records the library reads name, by the same choice
// (lowest preference, first of equals, the root name counting as none).
//
// The walk reads as many records as the header counts and stops at the
// first record whose framing breaks, keeping what it found before; the
// library refuses such a response whole. So the reference is the library's
// reading of the same response cut after the last record that frames
// whole, with the counts of that many records: those bytes are a response
// the library takes, and the walk reads no name from bytes past them.
// The library frames the records (ns_skiprr, ns_initparse, ns_parserr) and
// expands the names (dn_expand).
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "mail/exchanger.h"

namespace {

unsigned u16(const unsigned char* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

void put16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v & 0xff);
}

std::string reference(const unsigned char* msg, size_t length)
{
    if (length < NS_HFIXEDSZ) return "";
    const unsigned char* const eom = msg + length;
    const unsigned char* pos = msg + NS_HFIXEDSZ;
    const int questions = ns_skiprr(pos, eom, ns_s_qd, int(u16(msg + 4)));
    if (questions < 0) return "";
    pos += questions;
    // Records that frame whole, one at a time, up to the counts; where each
    // begins.
    const unsigned counts[3] = {u16(msg + 6), u16(msg + 8), u16(msg + 10)};
    unsigned framed[3] = {0, 0, 0};
    std::vector<const unsigned char*> starts;
    bool broken = false;
    for (int section = 0; section < 3 && !broken; ++section) {
        for (unsigned i = 0; i < counts[section]; ++i) {
            const int b = ns_skiprr(pos, eom, ns_sect(ns_s_an + section), 1);
            if (b < 0) {
                broken = true;
                break;
            }
            starts.push_back(pos);
            pos += b;
            ++framed[section];
        }
    }
    const unsigned char* const end = pos;
    std::vector<unsigned char> cut(msg, end);
    for (int section = 0; section < 3; ++section) put16(cut.data() + 6 + 2 * section, framed[section]);
    ns_msg handle;
    if (ns_initparse(cut.data(), int(cut.size()), &handle) < 0) {
        fuzz::fail("the library refuses the cut response");
    }
    // Names are read from the response's own bytes up to the end of its
    // records (the cut's header holds other counts, which a pointer into
    // the header would read).
    auto expand = [&](const unsigned char* at, char* name) { return dn_expand(msg, end, at, name, NS_MAXDNAME); };
    std::string best;
    unsigned best_preference = 0;
    size_t index = 0;
    for (int section = 0; section < 3; ++section) {
        const ns_sect sect = ns_sect(ns_s_an + section);
        for (int i = 0; i < ns_msg_count(handle, sect); ++i, ++index) {
            const unsigned char* const start = starts[index];
            char name[NS_MAXDNAME];
            // A record whose owner name does not expand is one the library
            // refuses; the next is read after it.
            if (expand(start, name) < 0) continue;
            unsigned type, data_length;
            const unsigned char* data;
            ns_rr rr;
            if (ns_parserr(&handle, sect, i, &rr) == 0) {
                type = ns_rr_type(rr);
                data_length = ns_rr_rdlen(rr);
                data = msg + (ns_rr_rdata(rr) - cut.data());
            } else {
                // Refused only for the cut's counts under its owner name:
                // the fields as ns_skiprr framed them.
                const unsigned char* fields = start + dn_skipname(start, end);
                type = u16(fields);
                data_length = u16(fields + 8);
                data = fields + 10;
            }
            if (type != ns_t_mx || data_length < 2) continue;
            // (dn_expand writes the root name as "", as the walk sees it.)
            const int used = expand(data + 2, name);
            if (used < 0 || unsigned(used) > data_length - 2) continue;
            const unsigned preference = u16(data);
            if (best.empty() || preference < best_preference) {
                best = name;
                best_preference = preference;
            }
        }
    }
    return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string walked = velmar::mail::best_exchanger(data, size);
    const std::string expected = reference(data, size);
    if (walked != expected) {
        fuzz::fail("the walk chose \"%s\" where the resolver's parser names \"%s\" in %s", walked.c_str(),
                   expected.c_str(), fuzz::shown(fuzz::text_of(data, size)).c_str());
    }
    return 0;
}
