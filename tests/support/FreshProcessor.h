#pragma once

#include "processor/DorvikAudioProcessor.h"

#include "FreshUserFolder.h"

#include <gtest/gtest.h>

#include <memory>

// An instance as a host creates it, before it prepares to play, in a user
// folder without a settings file or user presets.
class FreshProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshUserFolder::clear();
        processor = std::make_unique<DorvikAudioProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        FreshUserFolder::clear();
    }

    std::unique_ptr<DorvikAudioProcessor> processor;
};
