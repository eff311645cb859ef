// Turns control messages into facts of the tracked system.
#pragma once

#include <cstdint>

#include "decode/control_message.h"
#include "decode/ea_interpreter.h"
#include "decode/trunk_facts.h"
#include "platform/clock.h"  // messageClock, which the interpreters advance

// The reading of agency-fleet-subfleet systems. It pairs the two messages of a
// call; a first message waits in pendingMessage for its partner.
class StandardInterpreter {
  public:
    // One good message.
    void interpret(const ControlMessage& m, TrunkFactSink& sink);
    // A bad message: it ends any wait for a partner.
    void breakPair() { pendingValid = 0; }

    ControlMessage pendingMessage;
    int pendingValid = 0;
    // The system key is on (the flavour detector's word), told with the site id.
    bool keyed = false;

  private:
    void groupCallMessage(const ControlMessage& m, TrunkFactSink& sink);
    void individualCallMessage(const ControlMessage& m, TrunkFactSink& sink);
};

// Forgets the messages held while the flavour is undecided (for a fresh start).
void resetHeldMessages();

extern StandardInterpreter standardInterpreter;
extern EaInterpreter eaInterpreter;
// True when the next message is the first of its frame: the decoders hand on
// both messages of every frame, in order.
extern bool nextIsFirstOfFrame;
// Where the facts go: the program sets the live model's applier (the main loop's
// set-up, when nothing else was set); a test or a tool may set another first.
extern TrunkFactSink* factSink;

extern std::uint32_t goodMessages;
extern std::uint32_t badMessages;
extern std::uint16_t spinnerCount;
extern std::uint16_t spinnerIndex;
extern int frameIndicator;
// The frame spinner's next mark, drawn by the screen (ui/decoder_marks.cpp) as
// the frames come: the one call from here to the screen.
void showFrameSpinner(char mark);
