// The names of the state graph, for headers that declare providers or take
// the container: the container's templates (state_container.h) are included
// only by the units that make, read or watch values.
#pragma once

namespace pv {

class Ref;
class StateContainer;
class StateSubscription;
class Override;

enum class Lifetime { container, whileWatched };

template <class T>
class ComputedProvider;
template <class T>
class SettableProvider;
template <class C>
class ControllerProvider;
template <class Arg, class P>
class Family;
template <class T>
class StreamProvider;
template <class T>
class FutureProvider;
template <class T>
class EventStreamProvider;
template <class S>
class Controller;
template <class T>
class AsyncValue;

}  // namespace pv
