#include "catalogue/RecordIds.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <bit>

namespace Scanning {

namespace {

/// xoshiro256**: a few instructions per 64 random bits, where a seeded QRandomGenerator64 spent
/// hundreds per id. Ids need to be distinct, not secret.
class IdGenerator {
public:
    IdGenerator()
    {
        QRandomGenerator::system()->fillRange(m_state.data(), qsizetype(m_state.size()));
        if (std::all_of(m_state.cbegin(), m_state.cend(), [](quint64 word) { return word == 0; }))
            m_state[0] = 1; // the one state it never leaves
    }
    quint64 next()
    {
        const quint64 result = std::rotl(m_state[1] * 5, 7) * 9;
        const quint64 shifted = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= shifted;
        m_state[3] = std::rotl(m_state[3], 45);
        return result;
    }

private:
    std::array<quint64, 4> m_state{};
};

} // namespace

QUuid newRecordId()
{
    static thread_local IdGenerator generator;
    const quint64 high = generator.next();
    const quint64 low = generator.next();
    return QUuid(static_cast<uint>(high >> 32), static_cast<ushort>(high >> 16),
                 static_cast<ushort>((high & 0x0FFF) | 0x4000), static_cast<uchar>(((low >> 56) & 0x3F) | 0x80),
                 static_cast<uchar>(low >> 48), static_cast<uchar>(low >> 40), static_cast<uchar>(low >> 32),
                 static_cast<uchar>(low >> 24), static_cast<uchar>(low >> 16), static_cast<uchar>(low >> 8),
                 static_cast<uchar>(low));
}

} // namespace Scanning
