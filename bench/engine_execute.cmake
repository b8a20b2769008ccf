# One frame through the engine's Execute: a gradient-map transition on the graphics card and
# the transition drawn on the processor.
fx_benchmark(engine_execute engine_execute.cpp DEPS fx_engine)
target_compile_definitions(engine_execute PRIVATE FX_EFFECTS_DIR="${PROJECT_SOURCE_DIR}/effects")
