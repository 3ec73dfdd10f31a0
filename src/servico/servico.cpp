// The service library is the sum of its groups (one directory each); this unit
// gives the library a source of its own while no group is built.
namespace tovra::app::servico {}
