#pragma once

// Every message bus alive, so that an object going away can leave all of
// them. Private to the bus and its objects. GUI thread only.

class InternalMsgObj;
class VornObject;

namespace BusRegistry {

void add(InternalMsgObj *bus);
void remove(InternalMsgObj *bus);
// Detaches `object` from every live bus but `except` (which the caller
// detaches from itself): a registration left behind would call the freed
// object.
void detachEverywhere(VornObject *object, const InternalMsgObj *except);

} // namespace BusRegistry
