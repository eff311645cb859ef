// Work that runs once per main-loop pass on behalf of parts the loop does not
// know (the web view's actions and snapshots, say): each registers here.
#pragma once

using PassService = void (*)(void* context);

void addPassService(PassService service, void* context);
void removePassService(PassService service, void* context);
void runPassServices();
