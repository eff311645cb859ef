#include "support/program_state.h"

#include "app/status_events.h"
#include "db/option_line.h"
#include "decode/dispatcher.h"
#include "decode/flavour.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform_messages.h"
#include "startup/settings.h"
#include "trunk/channel_record.h"
#include "trunk/fact_applier.h"
#include "trunk/trunk_sys.h"
#include "ui/decoder_status.h"

void resetProgramState() {
    now = 0;

    // The model and its tuning values.
    trunkSys = nullptr;
    verbose = kVerboseAtStart;
    seekNew = kSeekNewAtStart;
    delayMessages = kDelayMessagesAtStart;
    scanThreshold = kScanThresholdAtStart;
    emergencyProcessing = kEmergencyProcessingAtStart;
    allowDigital = kAllowDigitalAtStart;
    lastHeardId = 0;
    repeatCount = 0;
    currentSystemIdSet = false;
    currentSystemId = 0;
    lastAffRadio = 0;
    lastAffGroup = 0;
    lastAffTime = 0;
    speakerOff();

    // The interpreters and the facts' way to the model.
    standardInterpreter = StandardInterpreter{};
    eaInterpreter = EaInterpreter{};
    nextIsFirstOfFrame = true;
    flavourDetector.configure(FlavourChoice::Auto, KeyChoice::Auto);
    resetHeldMessages();
    trunkApplier = TrunkApplier{};
    factSink = &trunkApplier;
    goodMessages = 0;
    badMessages = 0;
    messageClock = 0;
    callsStarted = 0;
    spinnerCount = 0;
    spinnerIndex = 0;
    singleChannelCount = 0;
    systemTypeName = kSystemTypeAtStart;
    frameIndicator = 0;
    resetDecoderStatus();
    resetStatusEvents();

    // The slicer settings that change at run time.
    slicerInvert = 0;
    slicerPinMask.store(kSlicerPinMaskAtStart);
    slicerPinHint = kSlicerPinHintAtStart;

    // The key queue and the option line. (The menus' state is the keys fixture's:
    // the main loop's tests put stand-ins in place of the key handler.)
    clearKeys();
    options.resetOptions();
}
