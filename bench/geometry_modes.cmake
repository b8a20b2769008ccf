# One frame of the mesh and particle grids, with few and many keys on the trajectory.
fx_benchmark(geometry_modes geometry_modes.cpp DEPS fx_engine)
