// A JVM started through the invocation API, whose class path holds the engine classes but not
// EngineFactory, calls the library's initJNI entry point directly: it must answer JNI 1.4,
// register nothing and leave no exception pending.
//   init_without_factory_launcher LIBJVM LIBRARY CLASS_PATH

#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <string>

namespace {

using CreateJavaVm = jint (*)(JavaVM**, void**, void*);
using InitJni = jint (*)(JNIEnv*, jclass);

int Fail(const char* what) {
  std::printf("FAILED %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: launcher LIBJVM LIBRARY CLASS_PATH");
  void* jvm_library = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
  if (jvm_library == nullptr) return Fail("dlopen of libjvm");
  auto create = reinterpret_cast<CreateJavaVm>(dlsym(jvm_library, "JNI_CreateJavaVM"));
  if (create == nullptr) return Fail("JNI_CreateJavaVM");
  const std::string class_path = std::string("-Djava.class.path=") + argv[3];
  JavaVMOption options[3];
  options[0].optionString = const_cast<char*>(class_path.c_str());
  options[1].optionString = const_cast<char*>("-Xcheck:jni");
  options[2].optionString = const_cast<char*>("-Dfile.encoding=UTF-8");
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_8;
  args.nOptions = 3;
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (create(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) return Fail("JVM start");

  void* engine = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr) return Fail("dlopen of the engine library");
  auto init = reinterpret_cast<InitJni>(
      dlsym(engine, "Java_com_kestro_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI"));
  if (init == nullptr) return Fail("initJNI entry point");
  jclass object_class = env->FindClass("java/lang/Object");
  if (object_class == nullptr) return Fail("java/lang/Object");
  const jint version = init(env, object_class);
  if (version != 0x10004) return Fail("initJNI answers 0x10004");
  if (env->ExceptionCheck()) return Fail("no exception pending");

  // The classes after EngineFactory are on the class path but got no natives.
  jclass data_manager =
      env->FindClass("com/kestro/android/apps/inputmethod/libs/hmm/DataManagerImpl");
  if (data_manager == nullptr) return Fail("DataManagerImpl is on the class path");
  jmethodID withdraw =
      env->GetStaticMethodID(data_manager, "nativeWithdrawData", "(JLjava/lang/String;)Z");
  if (withdraw == nullptr) return Fail("nativeWithdrawData");
  env->CallStaticBooleanMethod(data_manager, withdraw, static_cast<jlong>(0), nullptr);
  jthrowable thrown = env->ExceptionOccurred();
  if (thrown == nullptr) return Fail("an unregistered native throws");
  env->ExceptionClear();
  jclass unsatisfied = env->FindClass("java/lang/UnsatisfiedLinkError");
  if (unsatisfied == nullptr || !env->IsInstanceOf(thrown, unsatisfied)) {
    return Fail("UnsatisfiedLinkError");
  }
  std::printf("PASSED init without EngineFactory\n");
  // The JVM is left to the process's exit: DestroyJavaVM waits for its own threads.
  return 0;
}
