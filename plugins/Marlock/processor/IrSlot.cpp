// The user impulse response: loading on the loader thread, the message-side record,
// and the lock-free hand-over to the audio thread.
#include "PluginProcessor.h"
#include "rkamp/irio/Irio.h"

#include <cmath>
#include <dlfcn.h>
#include <string>
#include <thread>

rkamp::IrStage::~IrStage()
{
    delete pendingIr.exchange (nullptr);
    for (auto& slot : retiredIrs)
        delete slot.exchange (nullptr);
}

int IrInfo::speakersFromName (const juce::String& name)
{
    std::string s = name.toStdString();
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

    const auto size = s.size();
    auto digit = [&s, size] (size_t i) { return i < size && s[i] >= '0' && s[i] <= '9'; };
    auto count = [] (char d) { return d == '1' ? 1 : d == '2' ? 2 : (d == '4' || d == '8') ? 3 : 0; };

    // "4x12", "2 X 10": a digit, optional spaces, x, optional spaces, exactly two digits.
    for (size_t i = 0; i < size; ++i)
    {
        if (! digit (i) || (i > 0 && digit (i - 1)))
            continue;
        size_t j = i + 1;
        while (j < size && s[j] == ' ')
            ++j;
        if (j >= size || s[j] != 'x')
            continue;
        ++j;
        while (j < size && s[j] == ' ')
            ++j;
        if (digit (j) && digit (j + 1) && ! digit (j + 2))
            if (const int n = count (s[i]))
                return n;
    }

    // "412", "210": a run of exactly three digits ending in 10 or 12.
    for (size_t i = 0; i < size;)
    {
        if (! digit (i))
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (digit (end))
            ++end;
        if (end - i == 3 && s[i + 1] == '1' && (s[i + 2] == '0' || s[i + 2] == '2'))
            if (const int n = count (s[i]))
                return n;
        i = end;
    }
    return 3;
}

//==============================================================================
void MarlockProcessor::loadIrFile (const juce::File& file)
{
    // A host state restored while this load is queued or running wins over it.
    const int restores = irRestores.load();

    loaderPool->addJob ([link = loaderLink, file, restores]
    {
        auto stopping = []
        {
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            return job != nullptr && job->shouldExit();
        };
        if (stopping())
            return;

        const auto& reference = rkamp::irio::referenceFor<mk::Engine>();
        if (stopping())
            return;

        auto ir = std::make_unique<rkamp::IrData>();
        // A file whose reading failed (running out of memory, say) is one that could not be read.
        auto result = juce::Result::fail (rkamp::irio::messages::readFailed);
        try
        {
            result = rkamp::irio::fromFile (file, *ir, reference);
        }
        catch (...)
        {
        }
        if (stopping())
            return;

        const juce::ScopedLock sl (link->lock);
        if (link->processor != nullptr)
            link->processor->finishLoad (std::move (ir), result, restores);
    });
}

// Loader thread, with the processor held alive by its link's lock.
void MarlockProcessor::finishLoad (std::unique_ptr<rkamp::IrData> ir, const juce::Result& result, int expectedRestores)
{
    if (result.failed())
    {
        bool current = false;
        {
            const juce::ScopedLock sl (presetLock);
            current = irRestores.load() == expectedRestores;
            if (current)
                irError = result.getErrorMessage();
        }
        if (current)
            sendChangeMessage();
        return;
    }

    if (installIr (std::move (ir), {}, expectedRestores))
    {
        irJustLoaded.exchange (true);
        sendChangeMessage();
        userChangedState();
    }
}

// Asks the loader job to stop and waits for it at most 10 s. A job stuck in I/O for
// longer is neither killed (a killed thread can leave locks held) nor waited for: it
// loses its way to this processor, and its pool finishes on a thread of its own once
// the job returns, freeing what the job held.
void MarlockProcessor::stopLoader()
{
    const bool stopped = loaderPool->removeAllJobs (true, loaderStopWaitMs);
    {
        const juce::ScopedLock sl (loaderLink->lock);
        loaderLink->processor = nullptr;
    }
    if (stopped)
        return;

    // The stranded job runs this library's code: keep it mapped for the rest of the process.
    Dl_info self {};
    if (dladdr (reinterpret_cast<void*> (&rkamp::irio::fromFile), &self) != 0 && self.dli_fname != nullptr)
        dlopen (self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

    std::thread ([pool = std::move (loaderPool)]() mutable
    {
        pool->removeAllJobs (true, -1);
        pool.reset();
    }).detach();
}

void MarlockProcessor::setIr (std::unique_ptr<rkamp::IrData> ir, const juce::String& error)
{
    installIr (std::move (ir), error, -1);
}

// Installs ir as the current response and queues its level-matched copy for the audio
// thread. With expectedRestores of 0 or more (a file load) nothing happens when a
// restore came in since the load was asked for; otherwise this is a restore.
bool MarlockProcessor::installIr (std::unique_ptr<rkamp::IrData> ir, const juce::String& error, int expectedRestores)
{
    auto audio = std::make_unique<rkamp::IrData>();
    if (ir != nullptr && ir->isValid())
    {
        audio->buffer.makeCopyOf (ir->buffer);
        const double gainDb = std::isfinite (ir->gainDb) ? ir->gainDb : 0.0;
        audio->buffer.applyGain ((float) std::pow (10.0, gainDb / 20.0));
        audio->sampleRate = ir->sampleRate;
        audio->name = ir->name;
        audio->gainDb = ir->gainDb;
        audio->lawDb = ir->lawDb;
    }

    if (audio->isValid())
        irStage.ensureConvolution();

    // Whatever this replaces is freed after the lock is released.
    std::unique_ptr<rkamp::IrData> replaced[6];
    {
        const juce::ScopedLock sl (presetLock);
        if (expectedRestores >= 0 && irRestores.load() != expectedRestores)
            return false;
        if (expectedRestores < 0)
            ++irRestores;

        replaced[0] = std::move (currentIr);
        currentIr = std::move (ir);
        irError = error;
        for (size_t i = 0; i < irStage.retiredIrs.size(); ++i)
            replaced[i + 1].reset (irStage.retiredIrs[i].exchange (nullptr));
        replaced[5].reset (irStage.pendingIr.exchange (audio.release()));
    }
    sendChangeMessage();
    return true;
}

IrInfo MarlockProcessor::getIrInfo() const
{
    IrInfo info;
    const juce::ScopedLock sl (presetLock);
    if (currentIr != nullptr && currentIr->isValid())
    {
        info.name = currentIr->name;
        info.truncated = currentIr->truncated;
        info.gainDb = currentIr->gainDb;
        info.lawDb = currentIr->lawDb;
        info.speakers = IrInfo::speakersFromName (currentIr->name);
    }
    info.error = irError;
    return info;
}

//==============================================================================
// Audio thread (and prepareToPlay): moves a waiting response into the convolution.
// Never allocates or frees: the emptied holder is parked for the message side.
void MarlockProcessor::takePendingIr() noexcept
{
    auto& stage = irStage;
    if (stage.pendingIr.load() == nullptr)
        return;

    int slot = -1;
    for (int i = 0; i < (int) stage.retiredIrs.size(); ++i)
        if (stage.retiredIrs[(size_t) i].load (std::memory_order_relaxed) == nullptr)
        {
            slot = i;
            break;
        }
    if (slot < 0)
        return;

    auto* p = stage.pendingIr.exchange (nullptr);
    if (p == nullptr)
        return;

    // A usable response was queued after the convolution was made.
    auto* convolution = stage.convolution.load (std::memory_order_acquire);
    const bool valid = p->isValid() && convolution != nullptr;
    if (valid)
    {
        using Conv = juce::dsp::Convolution;
        stage.irStereo = p->buffer.getNumChannels() > 1;
        convolution->loadImpulseResponse (std::move (p->buffer), p->sampleRate,
                                               stage.irStereo ? Conv::Stereo::yes : Conv::Stereo::no,
                                               Conv::Trim::no, Conv::Normalise::no);
    }
    stage.irLoaded = valid;
    stage.retiredIrs[(size_t) slot].store (p, std::memory_order_release);
}
