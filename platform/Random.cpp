/*
 * Random draws from one shared generator that Randomize reseeds, so each draw shifts those after
 * it.
 */
#include "platform/Random.h"

#include <QDateTime>
#include <QTime>

#include <random>

namespace {
std::mt19937 &generator()
{
    // Until Randomize runs, every run of the program draws the same sequence.
    static std::mt19937 g(5489u);
    return g;
}
std::optional<std::uint32_t> fixedSeed;
}

void Randomize()
{
    if (fixedSeed) {
        generator().seed(*fixedSeed);
        return;
    }
    // Milliseconds since midnight alone repeat from day to day; mix in the date.
    const QDateTime now = QDateTime::currentDateTime();
    std::seed_seq seq{static_cast<std::uint32_t>(now.time().msecsSinceStartOfDay()),
                      static_cast<std::uint32_t>(now.date().toJulianDay()),
                      static_cast<std::uint32_t>(now.toMSecsSinceEpoch() >> 32)};
    generator().seed(seq);
}

int Random(int range)
{
    // The distribution needs an upper bound of at least 0; no draw is used up here.
    if (range <= 0)
        return 0;
    std::uniform_int_distribution<int> dist(0, range - 1);
    return dist(generator());
}

// Takes effect at the next Randomize; the generator's state stays as it is.
void FixRandomSeed(std::optional<std::uint32_t> seed) { fixedSeed = seed; }
