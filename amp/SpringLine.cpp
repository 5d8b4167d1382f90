#include "amp/SpringLine.h"

#include "amp/pedals/BlockLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace amp
{

static void designAt (Biquad& b, Biquad::Type type, double rate, double freq)
{
    b.type = type;
    b.sampleRate = rate;
    b.freq = freq;
    b.q = 0.0;
    b.gainDb = 0.0;
    b.design();
    b.reset();
}

void SpringLine::prepare (double rate, double delaySeconds, double dampingHz)
{
    buffer.assign ((std::size_t) std::floor (rate * delaySeconds) + 1, 0.0f);
    writeIndex = 0;
    dispersion = {};
    designAt (damping, Biquad::LowPass, rate, dampingHz);
}

void SpringLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    dispersion = {};
    damping.reset();
}

void SpringReverb::prepare (double rate)
{
    reverbDecim = (int) std::max (1L, std::lround (rate / 48000.0));
    reverbRate = rate / reverbDecim;
    fractions.resize ((std::size_t) reverbDecim);
    for (int c = 0; c < reverbDecim; ++c)
        fractions[(std::size_t) c] = (float) c / (float) reverbDecim;
    for (int j = 0; j < 3; ++j)
        reverbLines[(std::size_t) j].prepare (reverbRate, lineDelays[j], 4200.0 - 500.0 * j);
    designAt (reverbInHp, Biquad::HighPass, reverbRate, 320.0);
    designAt (reverbOutHp, Biquad::HighPass, reverbRate, 180.0);
    designAt (reverbOutLp, Biquad::LowPass, reverbRate, 4800.0);
    reverbCount = 0;
    reverbSum = reverbPrev = reverbNext = 0.0f;
    apIn = {};
    apOut = {};
    feedCount = 0;
    feedIndex = {};
    pendingCount = 0;
    const int shortest = (int) reverbLines[0].buffer.size();
    runSteps = std::clamp (shortest - lead, 1, maxSteps);
}

void SpringReverb::reset()
{
    for (auto& line : reverbLines)
        line.clear();
    apIn = {};
    apOut = {};
    reverbInHp.reset();
    reverbOutHp.reset();
    reverbOutLp.reset();
    reverbCount = 0;
    reverbSum = reverbPrev = reverbNext = 0.0f;
    // Steps still waiting for their input lose it with the rest.
    feedCount = 0;
    pendingCount = 0;
    for (int j = 0; j < 3; ++j)
        feedIndex[(std::size_t) j] = reverbLines[(std::size_t) j].writeIndex;
}

namespace
{
typedef float Quad __attribute__ ((vector_size (16)));
typedef float Octet __attribute__ ((vector_size (32)));
typedef double DoubleQuad __attribute__ ((vector_size (32)));

// Not on Windows, whose 16-byte stack alignment the wider registers' spills
// would assume beyond: there the baseline form runs, with the same result.
#if GRIVO_BLOCK_LEVELS && ! defined(_WIN32)
 #define GRIVO_SPRING_AVX2 1
// body() compiled for AVX2 (amp/pedals/BlockLevels.h): the same operations
// on eight lanes a register where the baseline takes two of four.
template <typename Body>
__attribute__ ((target ("avx2"), flatten, noinline)) void atAvx2 (Body& body)
{
    body();
}
#else
 #define GRIVO_SPRING_AVX2 0
#endif
} // namespace

inline void SpringReverb::stepHere (float* out, int steps) noexcept
{
    // What each line gives the first section this run: its samples lead
    // steps ahead of the position the run writes first.
    Octet ahead[maxSteps];
    for (int t = 0; t < steps; ++t)
        ahead[t] = Octet {};
    for (int j = 0; j < 3; ++j)
    {
        const auto& line = reverbLines[(std::size_t) j];
        const int size = (int) line.buffer.size();
        int r = line.writeIndex + lead;   // a line is longer than the lead
        if (r >= size)
            r -= size;
        // Up to the line's end, then from its start.
        const int before = std::min (steps, size - r);
        const float* from = line.buffer.data() + r;
        for (int t = 0; t < before; ++t)
            ahead[t][j] = from[t];
        from = line.buffer.data();
        for (int t = before; t < steps; ++t)
            ahead[t][j] = from[t - before];
    }

    // The pipeline's state as two generations of the pairs' outputs: now
    // after the last step, before after the one ahead of it. A section's
    // previous input is its predecessor's output a generation back, so a
    // step needs nothing else but the first section's previous input, and
    // writes its outputs over the older generation. Loaded pair by pair: a
    // copy of the whole state would go through the string instructions,
    // slower to start than the run they feed.
    Octet p[pairs], q[pairs];
    for (int r = 0; r < pairs; ++r)
        std::memcpy (&p[r], apOut.data() + 8 * r, sizeof (Octet));
    for (int r = 0; r + 1 < pairs; ++r)
        std::memcpy (&q[r], apIn.data() + 8 * (r + 1), sizeof (Octet));
    q[pairs - 1] = Octet {};
    Octet firstBefore;
    std::memcpy (&firstBefore, apIn.data(), sizeof (Octet));

    // The three dampings side by side, lane by lane as Biquad::process, and
    // in the fourth lane the input high-pass on the inputs fed since the
    // last run; when there are fewer of them than steps, the lane's state
    // from the first step without one is put back afterwards.
    const Biquad& d0 = reverbLines[0].damping;
    const Biquad& d1 = reverbLines[1].damping;
    const Biquad& d2 = reverbLines[2].damping;
    const Biquad& h = reverbInHp;
    const DoubleQuad b0 { d0.b0, d1.b0, d2.b0, h.b0 }, b1 { d0.b1, d1.b1, d2.b1, h.b1 }, b2 { d0.b2, d1.b2, d2.b2, h.b2 };
    const DoubleQuad a1 { d0.a1, d1.a1, d2.a1, h.a1 }, a2 { d0.a2, d1.a2, d2.a2, h.a2 };
    DoubleQuad s1 { d0.s1, d1.s1, d2.s1, h.s1 }, s2 { d0.s2, d1.s2, d2.s2, h.s2 };
    const int fed = std::min (steps, pendingCount);
    double heldS1 = h.s1, heldS2 = h.s2;

    // Each step's feedback and its input after the high-pass, which go into
    // the lines after the loop: a step reads nothing the run writes (the
    // first section's samples are gathered above, from further ahead, and
    // the inputs join steps taken before this run), so the lines get the
    // same values, without a wrap test for each write.
    Quad backs[maxSteps];
    float fedIn[maxSteps];
    constexpr float a = SpringLine::allPassCoef;
    auto stepOnce = [&] (const Octet* now, Octet* before, int t)
    {
        // The first pair takes the lines' samples into section 0 and the
        // output of section pairs - 1 into section pairs.
        const Octet first = __builtin_shufflevector (ahead[t], now[pairs - 1], 0, 1, 2, 3, 8, 9, 10, 11);
        for (int r = pairs - 1; r > 0; --r)
            before[r] = -a * now[r - 1] + before[r - 1] + a * now[r];
        before[0] = -a * first + firstBefore + a * now[0];
        firstBefore = first;

        // The last section's output, this step's return of each spring.
        Quad ret = __builtin_shufflevector (before[pairs - 1], before[pairs - 1], 4, 5, 6, 7);
        if (t == fed)
        {
            heldS1 = s1[3];
            heldS2 = s2[3];
        }
        ret[3] = t < fed ? pendingIn[(std::size_t) t] : 0.0f;
        const DoubleQuad v = __builtin_convertvector (ret, DoubleQuad);
        const DoubleQuad damped = b0 * v + s1;
        s1 = b1 * v - a1 * damped + s2;
        s2 = b2 * v - a2 * damped;
        const Quad filtered = __builtin_convertvector (damped, Quad);
        const Quad back = SpringLine::feedback * filtered;

        backs[t] = back;
        fedIn[t] = filtered[3];
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j)
            sum += back[j];
        out[t] = sum;
    };
    // Two steps a pass, so that the generations swap places without a copy.
    int t = 0;
    for (; t + 1 < steps; t += 2)
    {
        stepOnce (p, q, t);
        stepOnce (q, p, t + 1);
    }
    const Octet* now = p;
    const Octet* before = q;
    if (t < steps)
    {
        stepOnce (p, q, t);
        now = q;
        before = p;
    }

    for (int r = 0; r < pairs; ++r)
        std::memcpy (apOut.data() + 8 * r, &now[r], sizeof (Octet));
    for (int r = 0; r + 1 < pairs; ++r)
        std::memcpy (apIn.data() + 8 * (r + 1), &before[r], sizeof (Octet));
    std::memcpy (apIn.data(), &firstBefore, sizeof (Octet));
    // The feedback spring by spring, four steps at a time turned from the
    // steps' registers into the springs'.
    float feedback[3][maxSteps];
    int t4 = 0;
    for (; t4 + 4 <= steps; t4 += 4)
    {
        const Quad* b = backs + t4;
        const Quad low01 = __builtin_shufflevector (b[0], b[1], 0, 4, 1, 5);
        const Quad low23 = __builtin_shufflevector (b[2], b[3], 0, 4, 1, 5);
        const Quad high01 = __builtin_shufflevector (b[0], b[1], 2, 6, 3, 7);
        const Quad high23 = __builtin_shufflevector (b[2], b[3], 2, 6, 3, 7);
        const Quad spring0 = __builtin_shufflevector (low01, low23, 0, 1, 4, 5);
        const Quad spring1 = __builtin_shufflevector (low01, low23, 2, 3, 6, 7);
        const Quad spring2 = __builtin_shufflevector (high01, high23, 0, 1, 4, 5);
        std::memcpy (feedback[0] + t4, &spring0, sizeof (Quad));
        std::memcpy (feedback[1] + t4, &spring1, sizeof (Quad));
        std::memcpy (feedback[2] + t4, &spring2, sizeof (Quad));
    }
    for (; t4 < steps; ++t4)
        for (int j = 0; j < 3; ++j)
            feedback[j][t4] = backs[t4][j];

    for (int j = 0; j < 3; ++j)
    {
        // The feedback waits in the line for the step's input (feed()); a
        // fed step's input joins the feedback its line holds. Each up to
        // the line's end, then from its start.
        auto& line = reverbLines[(std::size_t) j];
        float* const data = line.buffer.data();
        const int size = (int) line.buffer.size();
        int w = line.writeIndex;
        for (int done = 0; done < steps;)
        {
            const int k = std::min (steps - done, size - w);
            std::memcpy (data + w, feedback[j] + done, sizeof (float) * (std::size_t) k);
            done += k;
            w += k;
            if (w == size)
                w = 0;
        }
        int f = feedIndex[(std::size_t) j];
        for (int done = 0; done < fed;)
        {
            const int k = std::min (fed - done, size - f);
            for (int i = 0; i < k; ++i)
                data[f + i] += fedIn[done + i];
            done += k;
            f += k;
            if (f == size)
                f = 0;
        }
        line.writeIndex = w;
        feedIndex[(std::size_t) j] = f;
        line.damping.s1 = s1[j];
        line.damping.s2 = s2[j];
    }
    if (fed < steps)
    {
        reverbInHp.s1 = heldS1;
        reverbInHp.s2 = heldS2;
    }
    else
    {
        reverbInHp.s1 = s1[3];
        reverbInHp.s2 = s2[3];
    }
    feedPending (fed);

    for (int k = 0; k < steps; ++k)
        out[k] = 0.6f * (float) reverbOutLp.process ((float) reverbOutHp.process (out[k]));
}

void SpringReverb::step (float* out, int steps) noexcept
{
#if GRIVO_SPRING_AVX2
    if (blockLevel() != BlockLevel::baseline)
    {
        auto body = [this, out, steps] { stepHere (out, steps); };
        atAvx2 (body);
        return;
    }
#endif
    stepHere (out, steps);
}

namespace
{
// The wet samples of whole groups of decim samples, each group beginning at
// a tank step: the interpolation of returns() from prev and last on, the
// steps' outputs in next. With decim known here, a group's samples go
// several at once. Answers the last output.
template <int decim>
float interpolateGroups (float* out, const float* next, int groups, float last, const float* fraction) noexcept
{
    for (int g = 0; g < groups; ++g)
    {
        const float prev = last;
        last = next[g];
        const float rise = last - prev;
        for (int c = 0; c < decim; ++c)
            out[decim * g + c] = prev + fraction[c] * rise;
    }
    return last;
}

// Four samples a group in one register: the same operations lane by lane.
template <>
float interpolateGroups<4> (float* out, const float* next, int groups, float last, const float* fraction) noexcept
{
    Quad f;
    std::memcpy (&f, fraction, sizeof (Quad));
    for (int g = 0; g < groups; ++g)
    {
        const float prev = last;
        last = next[g];
        const float rise = last - prev;
        const Quad v = prev + f * rise;
        std::memcpy (out + 4 * g, &v, sizeof (Quad));
    }
    return last;
}

// The sums of whole groups of decim dry samples, each from zero in order as
// feed() takes them, over decim.
template <int decim>
void sumGroups (const float* dry, int groups, float* in) noexcept
{
    for (int g = 0; g < groups; ++g)
    {
        float sum = 0.0f;
        for (int c = 0; c < decim; ++c)
            sum += dry[decim * g + c];
        in[g] = sum / (float) decim;
    }
}
} // namespace

void SpringReverb::returns (float* wet, int n) noexcept
{
    const int decim = reverbDecim;
    const float* const fraction = fractions.data();
    for (int start = 0; start < n;)
    {
        // At most runSteps tank steps in this piece.
        const int m = std::min (n - start, runSteps * reverbDecim - reverbCount);
        const int steps = (reverbCount + m) / reverbDecim;
        float next[maxSteps];
        step (next, steps);

        // In locals: the wet samples' stores could otherwise reach them,
        // and each sample would read them back from memory. The samples
        // between two steps share their ends, so they go in one short loop
        // without a test each; whole groups from a step on, at the usual
        // decimations, in one loop of their own.
        float prev = reverbPrev, last = reverbNext;
        int count = reverbCount, t = 0;
        float* out = wet + start;
        for (int i = 0; i < m;)
        {
            const int groups = count == decim - 1 ? (m - i) / decim : 0;
            if (groups > 0 && (decim == 2 || decim == 4))
            {
                prev = groups == 1 ? last : next[t + groups - 2];
                last = decim == 4 ? interpolateGroups<4> (out + i, next + t, groups, last, fraction)
                                  : interpolateGroups<2> (out + i, next + t, groups, last, fraction);
                t += groups;
                i += groups * decim;
                continue;
            }
            if (count == decim - 1)
            {
                prev = last;
                last = next[t++];
                count = -1;
            }
            const int k = std::min (decim - 1 - count, m - i);
            const float rise = last - prev;
            const float* f = fraction + count + 1;
            for (int j = 0; j < k; ++j)
                out[i + j] = prev + f[j] * rise;
            count += k;
            i += k;
        }
        reverbPrev = prev;
        reverbNext = last;
        reverbCount = count;
        start += m;
    }
}

void SpringReverb::feedPending (int k) noexcept
{
    for (; k < pendingCount; ++k)
    {
        const float in = (float) reverbInHp.process (pendingIn[(std::size_t) k]);
        for (int j = 0; j < 3; ++j)
        {
            auto& line = reverbLines[(std::size_t) j];
            auto& f = feedIndex[(std::size_t) j];
            line.buffer[(std::size_t) f] += in;
            if (++f >= (int) line.buffer.size())
                f = 0;
        }
    }
    pendingCount = 0;
}

void SpringReverb::feed (const float* dry, int n) noexcept
{
    const int decim = reverbDecim;
    const float scale = (float) decim;
    float sum = reverbSum;
    int count = feedCount, pending = pendingCount;
    for (int i = 0; i < n;)
    {
        // Whole groups from a step's first sample on, at the usual
        // decimations, as many as the inputs waiting leave room for.
        const int groups = count == 0 ? std::min ((n - i) / decim, maxPending - pending) : 0;
        if (groups > 0 && (decim == 2 || decim == 4))
        {
            float* in = pendingIn.data() + pending;
            if (decim == 4)
                sumGroups<4> (dry + i, groups, in);
            else
                sumGroups<2> (dry + i, groups, in);
            pending += groups;
            i += groups * decim;
            continue;
        }
        // The samples up to the next step's input, then that input.
        const int k = std::min (decim - count, n - i);
        for (int j = 0; j < k; ++j)
            sum += dry[i + j];
        count += k;
        i += k;
        if (count == decim)
        {
            if (pending == maxPending)
            {
                pendingCount = pending;
                feedPending (0);
                pending = 0;
            }
            pendingIn[(std::size_t) pending++] = sum / scale;
            count = 0;
            sum = 0.0f;
        }
    }
    reverbSum = sum;
    feedCount = count;
    pendingCount = pending;
}

void SpringReverb::process (const float* dry, float* wet, int n) noexcept
{
    returns (wet, n);
    feed (dry, n);
}

} // namespace amp
