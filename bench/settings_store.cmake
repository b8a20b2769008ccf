fx_benchmark(settings_store settings_store.cpp DEPS fx_foundation)
