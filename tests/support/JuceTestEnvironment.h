#pragma once
// The framework's message manager and timers, once per test program.
#include <JuceHeader.h>

#include <gtest/gtest.h>
#include <memory>

namespace testing_support
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace testing_support
